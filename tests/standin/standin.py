#!/usr/bin/python3
"""Stand-in for the web service, the picture host and the update host.

Serves HTTPS on a loopback port with the test CA's certificate and takes
commands on a second, plain-HTTP loopback port. Every request that reaches
the HTTPS side is recorded so the tests can check what the client sent.

    standin.py --cert server.pem --key server.key --login-host tunedeck.test \
               --login-host dev.tunedeck.test --page-domain tunedeck.test

Once both ports listen it prints "READY <https port> <control port>".

Control commands (POST /<command>, form-encoded fields; answers plain text):
  reset                      forget accounts, requests, faults, files, records
  clear_faults               end every fault, and stalls and drips in progress
  clear_records
  add_account   user password name
  add_request   user guest_id guest_ip search_type terms file selfie name key
                message [id] [time]   -> the request's id; raises the flag
  add_raw_line  user line    a request line sent as it stands (malformed ones)
  set_songlist  user id      the song-list id later fetches carry
  refuse_token  times        next N authorised calls get 401 ("always", 0 = off)
  fault         match times status body retry_after songlist_id stall partial
                close redirect content_type random repeat count tail endless
                no_length drip reset headers raw
                match: login, flag, may_upload, upload, an action name,
                path:/exact/path or *; times 0 = every time
                The body is: body, then `random` random bytes, then `repeat`
                `count` times, then tail; with endless=1 `repeat` goes on until
                the client leaves (no length). drip: seconds before each byte.
                reset=1: after `partial` bytes the connection is reset (RST).
                headers: that many junk header lines. raw=1: the body is the
                whole answer, status line and headers included.
  serve         path [host] [file | data(hex)] [status] [content_type]
                [no_length] [stall_after] [truncate]
  schema_hash   value        the upload's database must have this schema hash
GET /records    every recorded request (see format_record); "faulted" marks
                one that a fault answered (or is answering) once it took it
GET /state?user=U           the account's state as lines
"""

import argparse
import email.parser
import email.policy
import hashlib
import io
import os
import re
import secrets
import socket
import struct
import sqlite3
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PROTOCOL_VERSION = "2336"


def hexs(text):
    if isinstance(text, str):
        text = text.encode("utf-8", "surrogateescape")
    return text.hex()


def parse_form(body):
    """Form fields in their order, decoded; keeps empty values."""
    return urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True,
                                  encoding="utf-8", errors="surrogateescape")


def split_singers(text):
    """The singer list read by position: four fields an item, items joined by
    "||", so an empty field cannot be mistaken for a separator."""
    if text.strip() == "":
        return []
    tokens = text.split("|")
    items = []
    i = 0
    while i + 4 <= len(tokens):
        items.append(tokens[i:i + 4])
        i += 4
        if i < len(tokens):
            if tokens[i] != "":
                return None
            i += 1
    return items if i == len(tokens) else None


def schema_hash(db):
    """SHA-256 over "name:sql;" of every table and index but SQLite's own, by
    name, with each run of white space in the statement made one space."""
    h = hashlib.sha256()
    rows = db.execute("SELECT name, sql FROM sqlite_schema WHERE type IN ('table','index') "
                      "AND name NOT LIKE 'sqlite_%' ORDER BY name").fetchall()
    for name, sql in rows:
        words = [w for w in re.split(r"[ \t\n\v\f\r]+", sql or "") if w]
        h.update((name or "").encode("utf-8", "surrogateescape"))
        h.update(b":")
        h.update(" ".join(words).encode("utf-8", "surrogateescape"))
        h.update(b";")
    return h.hexdigest()


class Account:
    def __init__(self, user, password, name):
        self.user = user
        self.password = password
        self.name = name
        self.token = ""
        self.old_tokens = {}  # replaced token -> the computer (pcid) that held it
        self.pcid = ""
        self.requests = []  # lines in the order they were added
        self.next_id = 1
        self.status = 2
        self.replies = []
        self.singer_texts = []
        self.singers = []
        self.resets = 0
        self.songlist_id = ""
        self.uploads = []


class Fault:
    def __init__(self, f):
        self.match = f.get("match", "*")
        self.times = int(f.get("times", "1"))
        self.status = int(f.get("status", "0") or 0)
        self.body = f.get("body", "")
        self.retry_after = f.get("retry_after")
        self.songlist_id = f.get("songlist_id")
        self.stall = float(f.get("stall", "0") or 0)
        self.partial = int(f.get("partial", "0") or 0)
        self.close = f.get("close") == "1"
        self.redirect = f.get("redirect")
        self.content_type = f.get("content_type", "text/plain")
        self.random = int(f.get("random", "0") or 0)
        self.repeat = f.get("repeat", "").encode("utf-8", "surrogateescape")
        self.count = int(f.get("count", "0") or 0)
        self.tail = f.get("tail", "").encode("utf-8", "surrogateescape")
        self.endless = f.get("endless") == "1"
        self.no_length = f.get("no_length") == "1" or self.endless
        self.drip = float(f.get("drip", "0") or 0)
        self.reset = f.get("reset") == "1"
        self.junk_headers = int(f.get("headers", "0") or 0)
        self.raw = f.get("raw") == "1"

    def hostile(self):
        """Whether the answer needs the streamed writer rather than answer()."""
        return bool(self.random or self.count or self.tail or self.endless or self.no_length
                    or self.drip or self.reset or self.junk_headers or self.raw)

    def pieces(self, head):
        """The body in pieces of at most 64 KiB, made as they are sent."""
        if head:
            yield head
        left = self.random
        while left > 0:
            n = min(left, 1 << 16)
            yield os.urandom(n)
            left -= n
        if self.repeat:
            per = max(1, (1 << 16) // len(self.repeat))
            left = self.count
            while self.endless or left > 0:
                n = per if self.endless else min(left, per)
                yield self.repeat * n
                left -= n
        if self.tail:
            yield self.tail

    def length(self, head):
        return len(head) + self.random + len(self.repeat) * self.count + len(self.tail)


class State:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.login_hosts = args.login_host
        self.page_domain = args.page_domain
        self.wake = threading.Event()
        self.reset()

    def reset(self):
        self.accounts = {}
        self.faults = []
        self.files = {}
        self.records = []
        self.refusals = 0  # -1: always
        self.expected_schema = ""

    def account_by_name(self, name):
        for a in self.accounts.values():
            if a.name == name:
                return a
        return None

    def take_fault(self, kind, path):
        for f in self.faults:
            if f.match in ("*", kind, "path:" + path):
                if f.times > 0:
                    f.times -= 1
                    if f.times == 0:
                        self.faults.remove(f)
                return f
        return None


STATE = None


class ServiceHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin"

    def log_message(self, fmt, *args):
        pass

    # --- answering

    def answer(self, status, body=b"", headers=(), content_type="text/plain"):
        if isinstance(body, str):
            body = body.encode("utf-8", "surrogateescape")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def hang_up(self):
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            pass

    def stall(self, seconds):
        STATE.wake.wait(seconds)
        self.hang_up()

    def reset_connection(self):
        """Ends the connection with a TCP reset: no TLS close, no FIN."""
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            socket.socket.close(self.connection)
        except OSError:
            pass

    def hostile_answer(self, f, status, headers):
        """Streams an answer that may be huge, endless, dripped, cut or not HTTP at all."""
        head = f.body.encode("utf-8", "surrogateescape")
        wake = STATE.wake
        try:
            if not f.raw:
                self.send_response(status)
                self.send_header("Content-Type", f.content_type)
                for k, v in headers:
                    self.send_header(k, v)
                for i in range(f.junk_headers):
                    self.send_header("X-Junk-%d" % i, "j" * 64)
                if f.no_length:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                else:
                    self.send_header("Content-Length", str(f.length(head) if not f.reset
                                                           else max(f.length(head), f.partial + 1)))
                self.end_headers()
            else:
                self.close_connection = True
            sent = 0
            for piece in f.pieces(head):
                if f.reset and sent + len(piece) >= f.partial:
                    piece = piece[:f.partial - sent]
                if f.drip:
                    for i in range(len(piece)):
                        if wake.wait(f.drip):
                            return self.hang_up()
                        self.wfile.write(piece[i:i + 1])
                        self.wfile.flush()
                else:
                    self.wfile.write(piece)
                sent += len(piece)
                if f.reset and sent >= f.partial:
                    break
                if wake.is_set():
                    return self.hang_up()
            self.wfile.flush()
            if f.reset:
                return self.reset_connection()
            if f.raw:
                self.hang_up()
        except (OSError, ValueError):
            # The client gave up or hung up, which is what these answers are for.
            self.close_connection = True

    def apply_fault(self, f):
        if f.close:
            self.hang_up()
            return
        if f.stall and not f.partial:
            self.stall(f.stall)
            return
        headers = []
        if f.retry_after is not None:
            headers.append(("Retry-After", f.retry_after))
        if f.songlist_id is not None:
            headers.append(("X-Songlist-Id", f.songlist_id))
        if f.redirect:
            headers.append(("Location", f.redirect))
        status = f.status or (302 if f.redirect else 200)
        if f.hostile():
            return self.hostile_answer(f, status, headers)
        body = f.body.encode("utf-8", "surrogateescape")
        if f.partial:
            # Headers and the first bytes, then nothing until the client gives up.
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Content-Length", str(max(len(body), f.partial + 1)))
            self.end_headers()
            self.wfile.write(body[:f.partial])
            self.wfile.flush()
            self.stall(f.stall or 3600)
            return
        self.answer(status, body, headers, f.content_type)

    # --- the request

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def record(self, body):
        host = (self.headers.get("Host") or "").lower()
        rec = {
            "method": self.command,
            "host": host,
            "path": self.path,
            "headers": list(self.headers.items()),
            "fields": [],
            "body": body if len(body) <= 1 << 16 else b"",
            "check": "",
        }
        ctype = self.headers.get("Content-Type") or ""
        if ctype.startswith("application/x-www-form-urlencoded"):
            rec["fields"] = parse_form(body)
        with STATE.lock:
            STATE.records.append(rec)
        return rec

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def handle_any(self):
        body = self.read_body() if self.command == "POST" else b""
        rec = self.record(body)
        host = rec["host"].split(":")[0]
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        ctype = self.headers.get("Content-Type") or ""

        if self.command == "POST" and path == "/api/pc/login":
            kind = "login"
        elif self.command == "GET" and path.startswith("/ovc/") and path.endswith(".txt"):
            kind = "flag"
        elif self.command == "POST" and path == "/rudezovave":
            kind = dict(rec["fields"]).get("action", "")
        elif self.command == "POST" and path == "/dj/ruz9upload.php":
            kind = "upload" if ctype.startswith("multipart/form-data") else "may_upload"
        else:
            kind = "file"

        with STATE.lock:
            fault = STATE.take_fault(kind, path)
            rec["faulted"] = fault is not None
        if fault:
            return self.apply_fault(fault)

        if kind == "file" or self.command == "GET" and (host, path) in STATE.files:
            return self.serve_file(host, path)
        if kind == "login":
            return self.login(host, rec["fields"])

        with STATE.lock:
            account = self.page_account(host)
        if account is None:
            return self.answer(404, "msg=No such page\n")
        if kind == "flag":
            with STATE.lock:
                raised = bool(account.requests)
            return self.answer(200, "OK" if raised else "NO")

        refused = self.check_token(account)
        if refused:
            return self.answer(refused[0], refused[1])
        if path == "/rudezovave":
            return self.action(account, rec["fields"])
        if kind == "may_upload":
            if body:
                return self.answer(200, "ERROR: unexpected fields\n")
            return self.answer(200, "OK\n")
        return self.upload(account, ctype, body, rec)

    def page_account(self, host):
        suffix = "." + STATE.page_domain
        if not host.endswith(suffix):
            return None
        return STATE.account_by_name(host[:-len(suffix)])

    def check_token(self, account):
        auth = self.headers.get("Authorization") or ""
        with STATE.lock:
            if STATE.refusals != 0:
                if STATE.refusals > 0:
                    STATE.refusals -= 1
                return (401, "msg=Please sign in again\n")
            if not auth.startswith("Bearer "):
                return (401, "msg=Please sign in\n")
            token = auth[7:]
            if account.token and token == account.token:
                return None
            if token in account.old_tokens and account.old_tokens[token] != account.pcid:
                return (409, "msg=Your account is in use on another computer\n")
            return (401, "msg=Please sign in again\n")

    # --- sign-in

    def login(self, host, fields):
        if host not in STATE.login_hosts:
            return self.answer(404, "msg=Not here\n")
        names = [k for k, _ in fields]
        f = dict(fields)
        if names != ["username", "password", "pcid", "ver", "app"]:
            return self.answer(400, "msg=Bad sign-in form\n")
        if f["ver"] != PROTOCOL_VERSION:
            return self.answer(426, "msg=Please update Ovalis\n")
        with STATE.lock:
            account = STATE.accounts.get(f["username"])
            if account is None or account.password != f["password"]:
                return self.answer(401, "msg=Wrong user name or password\n")
            if account.token:
                account.old_tokens[account.token] = account.pcid
            account.token = secrets.token_hex(32)
            account.pcid = f["pcid"]
            body = "status=ok\ntoken=%s\nbase=https://%s.%s\nname=%s\n" % (
                account.token, account.name, STATE.page_domain, account.name)
        self.answer(200, body)

    # --- actions

    def action(self, account, fields):
        names = [k for k, _ in fields]
        f = dict(fields)
        if len(fields) < 3 or names[0] != "action" or fields[-2] != ("np", "") or fields[-1] != ("kp", "0"):
            return self.answer(200, "ERROR: bad form\nexpected action first and np, kp last\n")
        own = names[1:-2]
        name = f["action"]
        expected = {"getrequests": [], "setstatus": ["status"], "deleterequest": ["rid"],
                    "reply": ["uid", "msg"], "singerlist": ["singers"], "resetkupdate": []}
        if name not in expected:
            return self.answer(200, "ERROR: unknown action\n" + name + "\n")
        if own != expected[name]:
            return self.answer(200, "ERROR: wrong fields\n" + ",".join(own) + "\n")
        headers = []
        with STATE.lock:
            if account.songlist_id:
                headers.append(("X-Songlist-Id", account.songlist_id))
            if name == "getrequests":
                lines = [line for _, line in account.requests]
                body = "DAYSLEFT:365\nREQUESTS:%d|%d\n" % (len(lines), account.status)
                body += "".join(line + "\n" for line in lines)
                return self.answer(200, body, headers)
            if name == "setstatus":
                account.status = int(f["status"])
            elif name == "deleterequest":
                account.requests = [r for r in account.requests if r[0] != f["rid"]]
            elif name == "reply":
                account.replies.append((f["uid"], f["msg"]))
            elif name == "singerlist":
                parsed = split_singers(f["singers"])
                if parsed is None:
                    return self.answer(200, "ERROR: unreadable singer list\n")
                account.singer_texts.append(f["singers"])
                account.singers = parsed
            elif name == "resetkupdate":
                account.resets += 1
                account.singers = []
        self.answer(200, "DAYSLEFT:365\n", headers)

    # --- upload

    def upload(self, account, ctype, body, rec):
        verdict, songs = self.check_upload(ctype, body)
        rec["check"] = verdict
        with STATE.lock:
            account.uploads.append(verdict)
            if verdict != "ok":
                return self.answer(200, "ERROR: " + verdict + "\n")
            account.songlist_id = "sl-" + secrets.token_hex(8)
            sid = account.songlist_id
        self.answer(200, "SUCCESS: %d songs\n" % songs, [("X-Songlist-Id", sid)])

    def check_upload(self, ctype, body):
        if "boundary=" not in ctype:
            return "no boundary", 0
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
        if not msg.is_multipart():
            return "not multipart", 0
        parts = list(msg.iter_parts())
        if len(parts) != 1:
            return "%d parts" % len(parts), 0
        part = parts[0]
        if part.get_param("name", header="content-disposition") != "File1":
            return "no File1 part", 0
        if part.get_content_type() != "application/zip":
            return "part is " + part.get_content_type(), 0
        data = part.get_payload(decode=True) or b""
        try:
            z = zipfile.ZipFile(io.BytesIO(data))
        except zipfile.BadZipFile as e:
            return "bad zip: %s" % e, 0
        with z:
            if z.namelist() != ["vdjsonglist.db"]:
                return "members " + ",".join(z.namelist()), 0
            bad = z.testzip()
            if bad is not None:
                return "bad member " + bad, 0
            with tempfile.TemporaryDirectory() as tmp:
                path = z.extract("vdjsonglist.db", tmp)
                try:
                    db = sqlite3.connect(path)
                    try:
                        if db.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
                            return "damaged database", 0
                        digest = schema_hash(db)
                        if STATE.expected_schema and digest != STATE.expected_schema:
                            return "schema " + digest, 0
                        songs = db.execute("SELECT count(*) FROM songs").fetchone()[0]
                    finally:
                        db.close()
                except sqlite3.Error as e:
                    return "database: %s" % e, 0
        return "ok", songs

    # --- files by path (pictures, update host)

    def serve_file(self, host, path):
        with STATE.lock:
            served = STATE.files.get((host, path)) or STATE.files.get(("", path))
        if served is None:
            return self.answer(404, "not found\n")
        data = served.get("bytes", b"")
        status = int(served.get("status") or 200)
        self.send_response(status)
        self.send_header("Content-Type", served.get("content_type") or "application/octet-stream")
        if served.get("no_length") == "1":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        cut = len(data)
        if served.get("truncate"):
            cut = min(cut, int(served["truncate"]))
        stall_after = int(served["stall_after"]) if served.get("stall_after") else -1
        if stall_after >= 0:
            cut = min(cut, stall_after)
        sent = 0
        while sent < cut:
            n = min(16384, cut - sent)
            self.wfile.write(data[sent:sent + n])
            sent += n
        self.wfile.flush()
        if stall_after >= 0:
            self.stall(3600)
        elif cut < len(data):
            self.hang_up()


def format_record(i, rec):
    out = ["request %d" % i, "method " + rec["method"], "host " + rec["host"],
           "path " + hexs(rec["path"])]
    out += ["header %s %s" % (hexs(k), hexs(v)) for k, v in rec["headers"]]
    out += ["field %s %s" % (hexs(k), hexs(v)) for k, v in rec["fields"]]
    out += ["body " + rec["body"].hex(), "check " + hexs(rec["check"])]
    if rec.get("faulted"):
        out.append("faulted")
    out.append("end")
    return "\n".join(out) + "\n"


def request_line(f, rid):
    cols = [str(rid), f.get("time", str(int(time.time()))), f.get("guest_id", ""),
            f.get("guest_ip", ""), f.get("search_type", "0"), hexs(f.get("terms", "")),
            f.get("file", ""), hexs(f.get("selfie", "")), hexs(f.get("name", "")),
            f.get("key", "0"), hexs(f.get("message", ""))]
    return "\t".join(cols)


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, text):
        data = text.encode("utf-8", "surrogateescape")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        with STATE.lock:
            if url.path == "/records":
                return self.reply(200, "".join(format_record(i, r) for i, r in enumerate(STATE.records)))
            if url.path == "/state":
                a = STATE.accounts.get(q.get("user", ""))
                if a is None:
                    return self.reply(404, "no such account\n")
                lines = ["flag %d" % (1 if a.requests else 0), "status %d" % a.status,
                         "resets %d" % a.resets, "token " + a.token,
                         "songlist_id " + hexs(a.songlist_id)]
                lines += ["request " + rid for rid, _ in a.requests]
                lines += ["reply %s %s" % (hexs(u), hexs(m)) for u, m in a.replies]
                lines += ["singers " + hexs(t) for t in a.singer_texts]
                lines += ["singer " + " ".join(hexs(x) for x in item) for item in a.singers]
                lines += ["upload " + hexs(v) for v in a.uploads]
                return self.reply(200, "".join(line + "\n" for line in lines))
        self.reply(404, "unknown\n")

    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        f = dict(parse_form(self.rfile.read(n)))
        cmd = self.path.lstrip("/")
        try:
            text = self.command_(cmd, f)
        except (KeyError, ValueError, OSError) as e:
            return self.reply(400, "bad command: %r\n" % (e,))
        if text is None:
            return self.reply(404, "unknown command\n")
        self.reply(200, text)

    def command_(self, cmd, f):
        with STATE.lock:
            if cmd == "reset":
                STATE.wake.set()
                STATE.wake = threading.Event()
                STATE.reset()
                return "ok\n"
            if cmd == "clear_faults":
                STATE.wake.set()  # ends stalls and drips in progress
                STATE.wake = threading.Event()
                STATE.faults = []
                return "ok\n"
            if cmd == "clear_records":
                STATE.records = []
                return "ok\n"
            if cmd == "add_account":
                STATE.accounts[f["user"]] = Account(f["user"], f["password"], f["name"])
                return "ok\n"
            if cmd == "add_request":
                a = STATE.accounts[f["user"]]
                rid = int(f.get("id") or a.next_id)
                a.next_id = max(a.next_id, rid + 1)
                a.requests.append((str(rid), request_line(f, rid)))
                return "%d\n" % rid
            if cmd == "add_raw_line":
                a = STATE.accounts[f["user"]]
                a.requests.append(("", f["line"]))
                return "ok\n"
            if cmd == "set_songlist":
                STATE.accounts[f["user"]].songlist_id = f["id"]
                return "ok\n"
            if cmd == "refuse_token":
                t = f["times"]
                STATE.refusals = -1 if t == "always" else int(t)
                return "ok\n"
            if cmd == "fault":
                STATE.faults.append(Fault(f))
                return "ok\n"
            if cmd == "serve":
                served = dict(f)
                if "file" in f:
                    with open(f["file"], "rb") as fh:
                        served["bytes"] = fh.read()
                else:
                    served["bytes"] = bytes.fromhex(f.get("data", ""))
                STATE.files[(f.get("host", ""), f["path"])] = served
                return "ok\n"
            if cmd == "schema_hash":
                STATE.expected_schema = f["value"]
                return "ok\n"
        return None


class QuietServer(ThreadingHTTPServer):
    """Clients that hang up on a hostile answer are expected, not news."""
    daemon_threads = True

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (OSError, ValueError)):
            super().handle_error(request, client_address)


def main():
    global STATE
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--login-host", action="append", default=[])
    ap.add_argument("--page-domain", default="tunedeck.test")
    args = ap.parse_args()
    STATE = State(args)

    service = QuietServer(("127.0.0.1", 0), ServiceHandler)
    service.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    # The handshake runs in the request's own thread, so a client that refuses
    # the certificate holds up nobody else.
    service.socket = ctx.wrap_socket(service.socket, server_side=True,
                                     do_handshake_on_connect=False)
    control = ThreadingHTTPServer(("127.0.0.1", 0), ControlHandler)
    control.daemon_threads = True

    threading.Thread(target=service.serve_forever, daemon=True).start()
    print("READY %d %d" % (service.server_address[1], control.server_address[1]), flush=True)
    # Ends when the test closes our standard input or kills us.
    threading.Thread(target=control.serve_forever, daemon=True).start()
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
