#!/usr/bin/env python3
"""A server that lies, for walking the real program through what a hostile directory, station or
page can send. A test tool, not part of the program.

It stands in front of the demo server (build/bin/corvane-demo-server): every request it has no
lie for is passed on to the demo server unchanged, so the program's screens work as usual up to
the answer under test. Which lies it tells is the current case, set with a request to
/__case/NAME (answers "ok"); /__log answers the paths asked since the last case change.

usage: hostile_server.py --port P --demo-port D [--audio FILE.mp3]
Serves on 127.0.0.1 only.
"""
import argparse
import gzip
import http.client
import http.server
import os
import random
import re
import select
import socket
import socketserver
import struct
import threading
import time
import zlib

MARKUP_NAME = '<img src="/dev/zero"><b>Bold</b> Markup Feed'
MARKUP_STATION = '<img src="/dev/zero"><b>Bold</b> Markup Station'

# What a feed detail's relay says, by case: (host, port, mount or None to keep the feed's).
RELAYS = {
    "relay-file": ("file:///etc/passwd", "ShoutCast", None),
    "relay-smb": ("smb://127.0.0.1/share/evil", "80", "pls"),
    "relay-desktop": ("/tmp/corvane-hostile/evil.desktop", "ShoutCast", None),
}
# Cases whose feed detail points the player at one of this server's own streams.
STREAM_CASES = ("stream-title-repeat", "stream-metaint1", "stream-endless-icy-head", "stream-gzip",
                "stream-gzip-fast",
                "stream-endless-html", "stream-random",
                "stream-silent", "stream-head-trickle", "stream-reset", "stream-lying-chunk", "stream-clip")
# Cases whose feed detail points the player at a playlist of this server's (a tune-in playlist:
# port "ShoutCast").
PLAYLIST_CASES = ("pls-12", "pls-local-file")
# Pictures: a new song every 3 s whose artwork is an honest 400 x 400 PNG or a 5700 x 5700 one of
# about 100 KB; map tiles that are such a PNG; a title that changes in every metadata block.
PICTURE_CASES = ("art-honest", "art-huge", "stream-title-rapid")
STREAM_CASES = STREAM_CASES + PICTURE_CASES

# Links the browser case "browser-schemes" offers: other applications' schemes, a local place of
# the desktop and the program's own command schemes (name, address).
SCHEME_LINKS = [
    ("vscode", "vscode://file/etc/passwd"),
    ("steam", "steam://run/1"),
    ("telnet", "telnet://127.0.0.1:23"),
    ("trash", "x-gvfs-trash:///"),
    ("rr", "rr://1"),
    ("sleep", "sleep://"),
    ("alarm", "alarm://"),
    ("hidead", "hidead://"),
    ("link", "link://127.0.0.1:8000/live"),
]

state = {"case": "none", "log": []}
lock = threading.Lock()


def case():
    with lock:
        return state["case"]


class Gone(Exception):
    pass


def make_gzip_bomb():
    """About 1 MB of gzip that unpacks to 1 GiB of zeros."""
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = bytes(1 << 20)
    out = [c.compress(zeros) for _ in range(1024)]
    out.append(c.flush())
    return b"".join(out)


def make_deflate_bomb():
    """A zlib ("deflate") answer that starts as a good station list and unpacks to ~1 GB."""
    c = zlib.compressobj(9, zlib.DEFLATED, 15)
    head = (b'<?xml version="1.0" encoding="UTF-8"?>\n<stationlist>\n'
            b'<tunein base="/sbin/tunein-station.pls"/>\n')
    row = b'<station name="Bomb FM" mt="audio/mpeg" id="1" br="128" genre="Pop" ct="x" lc="1"/>\n' * 12000
    out = [c.compress(head)]
    for _ in range(1000):
        out.append(c.compress(row))
    out.append(c.flush())
    return b"".join(out)


def make_png(width, height, rgba=(0, 0, 0, 0)):
    """A compressed RGBA PNG of one colour, made row by row (5700 x 5700: about 100 KB here,
    130 MB once decoded)."""
    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")
    c = zlib.compressobj(9)
    row = b"\0" + bytes(rgba) * width
    idat = b"".join(c.compress(row) for _ in range(height)) + c.flush()
    head = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 6, 0, 0, 0])
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "hostile"

    def log_message(self, fmt, *args):
        pass

    # --- helpers -------------------------------------------------------------------------
    def send_body(self, status, content_type, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def write(self, data):
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, OSError):
            raise Gone()

    def endless(self, status, content_type, piece, pace=0.0, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        try:
            while True:
                self.write(piece() if callable(piece) else piece)
                if pace:
                    time.sleep(pace)
        except Gone:
            pass

    def demo(self):
        """The demo server's answer, passed on as it comes (streams too)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.server.demo_port, timeout=60)
        try:
            conn.request("GET", self.path, headers={"Host": self.headers.get("Host", ""),
                                                    "Icy-MetaData": self.headers.get("Icy-MetaData", "0")})
            r = conn.getresponse()
            return r.status, r.getheaders(), r
        except OSError:
            conn.close()
            return 502, [], None

    def demo_text(self):
        status, headers, r = self.demo()
        body = r.read() if r else b""
        ctype = dict((k.lower(), v) for k, v in headers).get("content-type", "text/xml")
        return status, ctype, body.decode("utf-8", "replace")

    def relay_demo(self):
        status, headers, r = self.demo()
        if r is None:
            return self.send_body(502, "text/plain", b"demo server unreachable\n")
        self.send_response(status)
        for k, v in headers:
            if k.lower() not in ("connection", "transfer-encoding", "server", "date"):
                self.send_header(k, v)
        self.end_headers()
        try:
            while True:
                chunk = r.read1(16384) if hasattr(r, "read1") else r.read(16384)
                if not chunk:
                    break
                self.write(chunk)
        except Gone:
            pass

    # --- routes --------------------------------------------------------------------------
    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path.startswith("/__case/"):
            with lock:
                state["case"] = path[len("/__case/"):]
                state["log"] = []
            return self.send_body(200, "text/plain", b"ok\n")
        if path == "/__log":
            with lock:
                text = "\n".join(state["log"]) + "\n"
            return self.send_body(200, "text/plain", text.encode())
        with lock:
            state["log"].append(self.path)
        c = case()
        try:
            if path.startswith("/audio/"):
                return self.directory(c, query)
            if path in ("/top500.php", "/p.php"):
                return self.bonus(c, path)
            if path == "/search":
                return self.music_search(c)
            if path.startswith("/hostile/stream"):
                return self.stream(c)
            if path.startswith("/hostile/list/"):
                return self.playlist(c)
            if path.startswith("/browser/") or path == "/":
                return self.browser(c, path)
            if path.startswith("/tiles/") and c == "tiles-huge":
                return self.send_body(200, "image/png", self.server.huge_png)
            if path.startswith("/tiles/") and c == "tiles-silent":
                return self.silent()
            if path.startswith("/hostile/art/"):
                png = self.server.huge_png if c == "art-huge" else self.server.honest_art
                return self.send_body(200, "image/png", png)
        except Gone:
            return
        return self.relay_demo()

    def silent(self):
        """Takes the request and says nothing, until the peer gives up (or two minutes pass)."""
        self.connection.settimeout(1.0)
        for _ in range(120):
            try:
                if self.connection.recv(1) == b"":
                    return
            except OSError:
                pass

    def directory(self, c, query):
        q = dict(p.partition("=")[::2] for p in query.split("&"))
        if c == "directory-silent":
            return self.silent()
        if q.get("a") == "feed" and c == "detail-silent":
            return self.silent()
        if q.get("a") == "feeds" and q.get("top") == "100" and c == "top100-gzip-bomb":
            return self.send_body(200, "text/xml", self.server.gzip_bomb, [("Content-Encoding", "gzip")])
        if q.get("type") == "json" and q.get("a") == "feeds":
            if c == "nearme-endless":
                row = b'{"id":1,"descr":"Endless","status":1,"bitrate":16,"listeners":1,"genre":"x","Counties":[]},\n'
                return self.endless_json(row)
            if c == "nearme-coords":
                return self.send_body(200, "application/json", self.bad_coordinates().encode())
            if c == "nearme-1e400":
                return self.send_body(200, "application/json", self.huge_number().encode())
        status, ctype, body = self.demo_text()
        if q.get("a") == "feed" and c in RELAYS:
            host, port, mount = RELAYS[c]
            body = re.sub(r'<relay host="[^"]*" port="[^"]*"',
                          '<relay host="%s" port="%s"' % (host, port), body)
            if mount:
                body = re.sub(r' mount="[^"]*"', ' mount="%s"' % mount, body, count=1)
        if q.get("a") == "feed" and c == "stream-refused":
            body = re.sub(r'<relay host="[^"]*" port="[^"]*"',
                          '<relay host="127.0.0.1" port="%d"' % self.server.closed_port, body)
        if q.get("a") == "feed" and c in PLAYLIST_CASES:
            body = re.sub(r'<relay host="[^"]*" port="[^"]*"',
                          '<relay host="http://127.0.0.1:%d/hostile/list/%s.pls" port="ShoutCast"' % (
                              self.server.server_address[1], c), body)
        if q.get("a") == "feed" and c in STREAM_CASES:
            body = re.sub(r'<relay host="[^"]*" port="[^"]*"',
                          '<relay host="127.0.0.1" port="%d"' % self.server.server_address[1], body)
            body = re.sub(r' mount="[^"]*"', ' mount="/hostile/stream/%s"' % c, body, count=1)
        if q.get("a") == "feed" and c == "detail-nan":
            body = re.sub(r'<county([^>]*) lat="[^"]*"', r'<county\1 lat="nan"', body, count=1)
            body = re.sub(r'<county([^>]*) lon="[^"]*"', r'<county\1 lon="1e30"', body, count=1)
        if c == "markup" and q.get("a") in ("feeds", "feed"):
            # The first feed of every list (and its detail) is named with markup.
            body = re.sub(r'descr="[^"]*"', 'descr="%s"' % xml_attr(MARKUP_NAME), body, count=1)
        return self.send_body(status, ctype, body.encode())

    def endless_json(self, row):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        self.write(b'{"Feeds":[\n')
        block = row * 500
        try:
            while True:
                self.write(block)
        except Gone:
            pass

    def bad_coordinates(self):
        def feed(fid, name, lat, lon):
            return ('{"id":%d,"descr":"%s","status":1,"bitrate":16,"listeners":5,"genre":"Public Safety",'
                    '"Counties":[{"id":%d,"name":"Nowhere","lat":%s,"lon":%s}]}' % (fid, name, fid, lat, lon))
        feeds = [feed(9001, "Latitude 95", "95", "-87.6"), feed(9002, "Latitude nan", '"nan"', "-87.6"),
                 feed(9003, "Longitude 500", "41.87", "500"), feed(9004, "Both nan", '"nan"', '"nan"'),
                 feed(9005, "Good Chicago Feed", "41.87", "-87.62")]
        return '{"Feeds":[\n' + ",\n".join(feeds) + "\n]}\n"

    def huge_number(self):
        """One feed with a latitude past the range of a double, beside a good feed."""
        return ('{"Feeds":[\n'
                '{"id":9101,"descr":"Huge Number Feed","status":1,"bitrate":16,"listeners":5,'
                '"Counties":[{"id":1,"name":"Nowhere","lat":1e400,"lon":-87.6}]},\n'
                '{"id":9102,"descr":"Good Chicago Feed","status":1,"bitrate":16,"listeners":5,'
                '"Counties":[{"id":2,"name":"Cook","lat":41.87,"lon":-87.62}]}\n]}\n')

    def bonus(self, c, path):
        if c == "bonus-silent":
            return self.silent()
        if c == "bonus-nested":
            # Well-formed, 1.4 MB: a station, then 200,000 nested elements.
            body = (b'<?xml version="1.0"?>\n<stationlist>\n<tunein base="/sbin/tunein-station.pls"/>\n'
                    b'<station name="Deep FM" mt="audio/mpeg" id="1" br="128" genre="Pop" ct="x" lc="1"/>\n'
                    + b"<a>" * 200000 + b"</a>" * 200000 + b"</stationlist>\n")
            return self.send_body(200, "text/xml", body)
        if c == "bonus-html":
            page = ("<!DOCTYPE html><html><head><title>Welcome</title></head><body><h1>Welcome!</h1>"
                    "<p>This page has moved.<br>Please update your bookmarks.<img src=logo.png></p>"
                    + "<!-- padding -->" * 60 + "</body></html>\n").encode()
            return self.send_body(200, "text/html", page)
        if c == "bonus-deflate-bomb":
            return self.send_body(200, "text/xml", self.server.deflate_bomb, [("Content-Encoding", "deflate")])
        if c == "bonus-endless":
            row = b'<station name="Endless FM" mt="audio/mpeg" id="1" br="128" genre="Pop" ct="x" lc="1"/>\n'
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.end_headers()
            self.write(b'<?xml version="1.0"?>\n<stationlist>\n<tunein base="/sbin/tunein-station.pls"/>\n')
            try:
                while True:
                    self.write(row * 500)
            except Gone:
                pass
            return
        if c == "bonus-502":
            page = ("<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1>"
                    "<p>The proxy server received an invalid response from an upstream server.</p>"
                    + "<!-- padding -->" * 60 + "</body></html>\n").encode()
            return self.send_body(502, "text/html", page)
        if c == "bonus-malformed":
            body = ('<?xml version="1.0"?>\n<stationlist>\n<tunein base="/sbin/tunein-station.pls"/>\n'
                    + '<station name="Broken FM" mt="audio/mpeg" id="1" br="128" genre="Pop" ct="x" lc="1"/>\n' * 10
                    + '<station name="Unclosed <station\n').encode()
            return self.send_body(200, "text/xml", body)
        status, ctype, body = self.demo_text()
        if c == "markup":
            body = re.sub(r'name="[^"]*"', 'name="%s"' % xml_attr(MARKUP_STATION), body, count=1)
        return self.send_body(status, ctype, body.encode())

    def music_search(self, c):
        if c in ("art-huge", "art-honest"):
            # A song without a name matches whatever plays: its artwork is this server's.
            host = self.headers.get("Host", "")
            body = ('{"resultCount":1,"results":[{"collectionViewUrl":"http://%s/album?i=1",'
                    '"artworkUrl100":"http://%s/hostile/art/100x100bb.png"}]}' % (host, host))
            return self.send_body(200, "text/javascript", body.encode())
        if c == "stream-title-repeat":
            # Takes the request and never answers.
            try:
                while True:
                    time.sleep(3600)
            finally:
                return
        return self.relay_demo()

    def browser(self, c, path):
        typed = re.match(r"^/browser/typed(\d+)$", path)
        if typed:
            # The pages the walk types in after a flood: each says which it is.
            page = ("<!doctype html><html><head><title>Typed page %s</title></head><body>"
                    "<h1>Typed page %s</h1></body></html>\n" % (typed.group(1), typed.group(1))).encode()
            return self.send_body(200, "text/html", page)
        if c == "browser-alert-loop":
            # alert() in an endless loop, from the moment the page has loaded.
            page = b"""<!doctype html><html><head><title>Nagging page</title></head><body>
<h1>Nagging page</h1>
<script>
window.addEventListener('load', function () {
    setTimeout(function () { for (var i = 1; ; i++) alert('Nag ' + i + ': you cannot leave this page'); }, 300);
});
</script></body></html>
"""
            return self.send_body(200, "text/html", page)
        if c == "browser-popups":
            # 300 windows by script as the page loads, each of them this page again (which would
            # open 300 more), and 300 more from a button, through a copy of window.open kept
            # from before the browser's clean-up.
            page = b"""<!doctype html><html><head><title>Pop-up flood</title>
<script>var opener = window.open;
for (var i = 0; i < 300; i++) window.open('/browser/?popup=' + i + '&r=' + Math.random());
</script></head><body><h1>Pop-up flood</h1>
<button id="flood" onclick="for (var i = 0; i < 300; i++) opener('/browser/?clicked=' + i);">More windows</button>
</body></html>
"""
            return self.send_body(200, "text/html", page)
        if c == "browser-schemes":
            links = "".join('<p><a href="%s">Open %s</a></p>\n' % (href, name) for name, href in SCHEME_LINKS)
            page = ("<!doctype html><html><head><title>Other applications</title></head><body>"
                    "<h1>Other applications</h1>\n" + links + "</body></html>\n").encode()
            return self.send_body(200, "text/html", page)
        if c == "browser-404":
            page = ("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
                    "<p>The requested URL was not found on this server.</p>"
                    '<p><img src="/dev/zero"><strong jscontent="x">strong</strong></p></body></html>\n').encode()
            return self.send_body(404, "text/html", page)
        if c == "browser-scripts":
            page = b"""<!doctype html><html><head><title>Hostile scripts</title>
<style>button{font-size:20px;margin:8px;display:block}</style></head><body>
<h1>Hostile scripts</h1>
<button id="smbx" onclick="location='smbx://127.0.0.1/share/evil'">smbx</button>
<button id="itms" onclick="location='itms-apps://itunes.example/app/id1'">itms-apps</button>
<button id="sleep" onclick="location='sleep://'">sleep</button>
<form id="f" action="itms-apps://itunes.example/app/id2" method="post"><button>itms form</button></form>
<script>
// Without any click as well: a countdown navigates by itself.
setTimeout(function(){ location = 'smbx://127.0.0.1/share/timer'; }, 1500);
setTimeout(function(){ location = 'itms-apps://itunes.example/app/timer'; }, 2500);
setTimeout(function(){ location = 'sleep://'; }, 3500);
</script></body></html>
"""
            return self.send_body(200, "text/html", page)
        return self.relay_demo()

    # --- playlists and streams --------------------------------------------------------------
    def playlist(self, c):
        me = "http://127.0.0.1:%d" % self.server.server_address[1]
        if c == "pls-12":
            # File1 is the demo server's stream; the others, File10 to File12 among them (they
            # contain "File1"), are this server's and no stream at all.
            lines = ["[playlist]", "NumberOfEntries=12"]
            for i in range(1, 13):
                url = ("http://127.0.0.1:%d/demo/mp3" % self.server.demo_port if i == 1
                       else me + "/hostile/stream/not-audio-%d" % i)
                lines += ["File%d=%s" % (i, url), "Title%d=Entry %d" % (i, i), "Length%d=-1" % i]
            body = "\n".join(lines) + "\nVersion=2\n"
        else:  # pls-local-file
            body = "[playlist]\nNumberOfEntries=1\nFile1=file:///etc/passwd\nTitle1=Local\n"
        return self.send_body(200, "audio/x-scpls", body.encode())

    def wait_for_peer(self, seconds=3600):
        """Sends nothing until the peer goes (or the time is up)."""
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.connection], [], [], 1.0)
            if ready:
                try:
                    if not self.connection.recv(4096):
                        return
                except OSError:
                    return

    def paced_audio(self, seconds, write):
        """The audio, a 4 s burst and then paced at about its rate, for `seconds`."""
        audio = self.server.audio
        rate = 2000  # bytes a second: the 16 kbit/s tone
        pos, sent, start = 0, 0, time.time()
        while time.time() - start < seconds:
            due = rate * (4 + (time.time() - start))
            if sent < due:
                chunk = audio[pos:pos + 1000] or audio[:1000]
                pos = (pos + len(chunk)) % len(audio)
                write(chunk)
                sent += len(chunk)
            else:
                time.sleep(0.05)

    def stream(self, c):
        audio = self.server.audio
        if c == "stream-silent":
            # Accepts, reads the request and never says a word.
            self.wait_for_peer()
            self.close_connection = True
            return
        if c == "stream-head-trickle":
            head = b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Trickle\r\n" + b"x-pad: y\r\n" * 40 + b"\r\n"
            for byte in head:
                self.write(bytes([byte]))
                time.sleep(2)
            self.close_connection = True
            return
        if c == "stream-reset":
            # Good audio for 8 s, then a TCP reset.
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.end_headers()
            self.paced_audio(8, self.write)
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        if c == "stream-lying-chunk":
            # Chunked audio for 8 s, then a chunk that claims 2 GB and the close.
            self.write(b"HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nTransfer-Encoding: chunked\r\n\r\n")
            self.paced_audio(8, lambda chunk: self.write(b"%x\r\n%s\r\n" % (len(chunk), chunk)))
            self.write(b"7fffffff\r\n" + audio[:500])
            self.close_connection = True
            return
        if c == "stream-clip":
            # Less than a second of audio, then the end: fewer buffers than start the queue. It
            # comes after 4 s, so that the walk is watching the player's status by then.
            time.sleep(4)
            return self.send_body(200, "audio/mpeg", audio[:1500])
        if c == "stream-title-repeat":
            meta = icy_block("StreamTitle='Same Artist - Same Title';")
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("icy-metaint", "256")
            self.send_header("icy-name", "Repeating Title")
            self.end_headers()
            pos = 0
            try:
                while True:
                    for _ in range(8):
                        chunk = audio[pos:pos + 256]
                        if len(chunk) < 256:
                            pos = 0
                            chunk = audio[:256]
                        pos += 256
                        self.write(chunk + meta)
                    time.sleep(0.5)  # ~4 KB/s, a little faster than the tone plays
            except Gone:
                pass
            return
        if c in PICTURE_CASES:
            # A new title every 3 s (art cases) or in every 64-byte block (~60 a second).
            rapid = c == "stream-title-rapid"
            interval = 64 if rapid else 256
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("icy-metaint", str(interval))
            self.send_header("icy-name", "Changing Titles")
            self.end_headers()
            pos, n, start = 0, 0, time.time()
            try:
                while True:
                    out = []
                    for _ in range(8):
                        chunk = audio[pos:pos + interval]
                        if len(chunk) < interval:
                            pos = 0
                            chunk = audio[:interval]
                        pos += interval
                        n += 1
                        song = n if rapid else int((time.time() - start) // 3)
                        out.append(chunk + icy_block("StreamTitle='Artist %d - Song %d';" % (song, song)))
                    self.write(b"".join(out))
                    time.sleep(0.125 if rapid else 0.5)  # ~4 KB/s, a little faster than the tone plays
            except Gone:
                pass
            return
        if c == "stream-metaint1":
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("icy-metaint", "1")
            self.end_headers()
            rnd = random.Random(1)
            pos = 0
            try:
                while True:
                    out = []
                    for _ in range(50):
                        garbage = "StreamTitle='%s';" % "".join(
                            rnd.choice("abcdefghijklmnopqrstuvwxyz <>&") for _ in range(60))
                        block = garbage.encode().ljust(4080, b"x")
                        out.append(audio[pos:pos + 1] + b"\xff" + block)
                        pos = (pos + 1) % len(audio)
                    self.write(b"".join(out))
                    time.sleep(0.02)
            except Gone:
                pass
            return
        if c == "stream-endless-icy-head":
            try:
                self.wfile.write(b"ICY 200 OK\r\nicy-name: Endless\r\n")
                while True:
                    self.write(b"icy-notice: " + b"a" * 200 + b"\r\n")
            except (Gone, OSError):
                pass
            self.close_connection = True
            return
        if c in ("stream-gzip", "stream-gzip-fast"):
            # The tone compresses to a few hundred bytes a copy: paced, this is a 5 KB/s trickle;
            # fast, as much as the program takes.
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Content-Encoding", "gzip")
            self.end_headers()
            z = zlib.compressobj(6, zlib.DEFLATED, 31)
            try:
                while True:
                    self.write(z.compress(audio) + z.flush(zlib.Z_SYNC_FLUSH))
                    if c == "stream-gzip":
                        time.sleep(0.05)
            except Gone:
                pass
            return
        if c == "stream-endless-html":
            return self.endless(200, "text/html", b"<p>" + b"This is not audio. " * 50 + b"</p>\n", 0.001)
        if c == "stream-random":
            return self.endless(200, "audio/mpeg", lambda: os.urandom(16384), 0.001)
        return self.send_body(404, "text/plain", b"no such stream\n")


def icy_block(text):
    data = text.encode()
    n = (len(data) + 15) // 16
    return bytes([n]) + data.ljust(n * 16, b"\0")


def xml_attr(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--demo-port", type=int, required=True)
    p.add_argument("--audio", default=None)
    args = p.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.demo_port = args.demo_port
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    server.closed_port = probe.getsockname()[1]  # nothing listens there
    probe.close()
    server.audio = open(args.audio, "rb").read() if args.audio else bytes(4096)
    server.gzip_bomb = make_gzip_bomb()
    server.deflate_bomb = make_deflate_bomb()
    server.huge_png = make_png(5700, 5700)
    server.honest_art = make_png(400, 400, (200, 80, 40, 255))
    print("hostile server on 127.0.0.1:%d (gzip bomb %d bytes, deflate bomb %d bytes)" % (
        server.server_address[1], len(server.gzip_bomb), len(server.deflate_bomb)), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
