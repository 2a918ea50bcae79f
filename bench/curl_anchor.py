#!/usr/bin/env python3
"""Wire-limit anchors: the client's own automatic-backup requests, sent by curl.

One curl process reads a config with one section per request ("next" between them), so every
request after the first rides the same kept-alive HTTPS connection, as the client's parts do.
The bodies are the client's multipart bodies byte for byte (doc/protocol.md); the control
requests around them (login, folders, start, end, restore list) go through http.client and are
not timed.

  curl_anchor.py bodies SETDIR BODYDIR
  curl_anchor.py prepare ORIGIN CAFILE PASSWORD SETDIR BODYDIR NAME PLANDIR [SINK_ORIGIN]
  curl_anchor.py finish ORIGIN CAFILE PLANDIR
  curl_anchor.py check CODES EXPECTED_COUNT

CURL_ORIGIN, when set, is the origin written into the configs (a delay relay in front of ORIGIN);
the untimed control requests still go straight to ORIGIN. CURL_CLIENTS (default 8) is the number
of client configs "prepare" deals the files out to.
"""
import http.client
import json
import os
import re
import secrets
import ssl
import sys
import urllib.parse

BOUNDARY = b"----------ThIs_Is_tHe_bouNdaRY"
PART = 2 * 1024 * 1024
FIXED_HEADERS = {
    "User-Agent": "tes-client/1.0.0 (Corvane; Linux bench; [1920x1080])",
    "X-ORB-Company-id": "qel-pc",
    "X-ORB-Service-id": "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le",
}


def field(name, value):
    return (b"--" + BOUNDARY + b"\r\nContent-Disposition: form-data; name=\"" + name +
            b"\"\r\n\r\n" + value + b"\r\n")


def body(rel, mtime, name, data):
    head = (field(b"file_relative_path", rel) + field(b"atime", b"%d" % mtime) +
            field(b"mtime", b"%d" % mtime) + field(b"hidden_flg", b"0") + b"--" + BOUNDARY +
            b"\r\nContent-Disposition: form-data; name=\"upload_file\"; filename=\"" + name +
            b"\"\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary"
            b"\r\nContent-Length: %d\r\n\r\n" % len(data))
    return head + data + b"\r\n--" + BOUNDARY + b"--\r\n"


def walk(setdir):
    files = []
    for root, dirs, names in os.walk(setdir):
        dirs.sort()
        for n in sorted(names):
            path = os.path.join(root, n)
            files.append(os.path.relpath(path, setdir))
    return files


def cmd_bodies(setdir, bodydir):
    index = os.path.join(bodydir, "index.json")
    stamp = os.path.realpath(setdir) + ".done"
    want = open(stamp).read() if os.path.exists(stamp) else None
    if want and os.path.exists(index):
        with open(index) as f:
            if json.load(f).get("stamp") == want:
                return
    os.makedirs(bodydir, exist_ok=True)
    entries = []
    for i, rel in enumerate(walk(setdir)):
        path = os.path.join(setdir, rel)
        st = os.stat(path)
        parts = []
        with open(path, "rb") as f:
            k = 0
            while True:
                data = f.read(PART)
                if k > 0 and not data:
                    break
                out = os.path.join(bodydir, "p%06d-%04d" % (i, k))
                with open(out, "wb") as o:
                    o.write(body(rel.encode(), int(st.st_mtime), os.path.basename(rel).encode(),
                                 data))
                parts.append(out)
                k += 1
                if len(data) < PART:
                    break
        entries.append({"rel": rel, "size": st.st_size, "parts": parts})
    with open(index, "w") as f:
        json.dump({"stamp": want, "files": entries}, f)


class Service:
    def __init__(self, origin, cafile):
        u = urllib.parse.urlsplit(origin)
        ctx = ssl.create_default_context(cafile=cafile)
        self.conn = http.client.HTTPSConnection(u.hostname, u.port, context=ctx)
        self.session = None

    def request(self, method, path, body=None, headers=None):
        h = dict(FIXED_HEADERS)
        if body is not None:
            h["Content-Type"] = "application/x-www-form-urlencoded"
        if self.session:
            h["X-ORB-Session-id"] = self.session
        h.update(headers or {})
        self.conn.request(method, path, body=body, headers=h)
        r = self.conn.getresponse()
        data = r.read().decode("utf-8", "replace")
        if r.status != 200:
            raise SystemExit("%s %s: %d %s %s" % (method, path, r.status,
                                                  r.getheader("X-ORB-Error-Code"), data[:200]))
        return r, data


def element(doc, name):
    m = re.search("<%s>(.*?)</%s>" % (name, name), doc, re.S)
    return m.group(1) if m else ""


def enc(text):
    return urllib.parse.quote(text, safe="")


def login(svc, password):
    r, _ = svc.request("POST", "/service/orb/login",
                       "login_id=bench&password=" + enc(password))
    svc.session = r.getheader("X-ORB-Session-id")


def make_folder(svc, parent, name):
    _, doc = svc.request("POST", "/service/orb/folder/" + parent,
                         "folder_name=%s&exists_flg=1&file_type=9&atime=&mtime=&hidden_flg=0" %
                         enc(name))
    return element(doc, "file_id")


def section(lines, cafile, url, headers, data=None):
    lines.append('url = "%s"' % url)
    lines.append('cacert = "%s"' % cafile)
    for k, v in headers.items():
        lines.append('header = "%s: %s"' % (k, v))
    if data:
        # Streamed from the file as the client streams its part; "data-binary = @file" would
        # read every body into memory while the config is parsed.
        lines.append('upload-file = "%s"' % data)
        lines.append('request = "POST"')
    lines.append('output = "/dev/null"')
    lines.append('write-out = "%{http_code} %{size_download} %{num_connects}\\n"')
    lines.append("next")


def count_sections(lines):
    return sum(1 for l in lines if l == "next")


def write_cfg(path, groups):
    """Writes the sections of GROUPS (lists of lines, each section ending in "next")."""
    lines = [l for g in groups for l in g]
    if not lines:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("\n".join(lines[:-1]) + "\n")


def cmd_prepare(origin, cafile, password, setdir, bodydir, name, plandir, sink=None):
    with open(os.path.join(bodydir, "index.json")) as f:
        files = json.load(f)["files"]
    os.makedirs(plandir, exist_ok=True)
    svc = Service(origin, cafile)
    login(svc, password)
    _, doc = svc.request("GET", "/service/orb/defaultfolder?model_number=curl-bench"
                         "&target_folder=backup")
    top = make_folder(svc, element(doc, "file_id"), name)
    # The folders the client would make on its way; made here untimed, shallow first.
    folder = {"": top}
    for entry in files:
        parts = os.path.dirname(entry["rel"]).split("/") if "/" in entry["rel"] else []
        for depth in range(1, len(parts) + 1):
            key = "/".join(parts[:depth])
            if key not in folder:
                folder[key] = make_folder(svc, folder["/".join(parts[:depth - 1])], parts[-1 + depth])
    total = sum(e["size"] for e in files)
    client_id = secrets.token_hex(16)
    _, doc = svc.request("POST", "/service/orb/autobackup/start",
                         "client_autobackup_id=%s&from_folder=%s&to_folder_id=%s"
                         "&backup_file_count=%d&backup_file_size=%d" %
                         (client_id, os.path.realpath(setdir), top, len(files), total))
    run = element(doc, "autobackup_id")
    via = os.environ.get("CURL_ORIGIN", origin)
    clients = int(os.environ.get("CURL_CLIENTS", "8"))
    # Per file: its sections in part order, for the service and for the sink.
    up, sinkup = [], []
    requests = 0
    for entry in files:
        parent = folder[os.path.dirname(entry["rel"])]
        mine, mine_sink = [], []
        for k, part in enumerate(entry["parts"]):
            headers = {
                "User-Agent": FIXED_HEADERS["User-Agent"],
                "Content-Type": "multipart/form-data; boundary=" + BOUNDARY.decode(),
                "X-ORB-Company-id": FIXED_HEADERS["X-ORB-Company-id"],
                "X-ORB-Service-id": FIXED_HEADERS["X-ORB-Service-id"],
                "X-ORB-Session-id": svc.session,
                "X-ORB-Autobackup-id": run,
                "X-ORB-File-Offset": str(k * PART),
                "X-ORB-File-Size": str(entry["size"]),
                "Expect": "",  # the client never waits for 100-continue
            }
            path = "/service/orb/autobackup/%s/upload" % parent
            section(mine, cafile, via + path, headers, part)
            if sink:
                section(mine_sink, cafile, sink + path, headers, part)
            requests += 1
        up.append(mine)
        sinkup.append(mine_sink)
    # upload.cfg: every request on one connection. parallel.cfg: the one-part files, for
    # "curl --parallel" (any order will do); by-file/: one config per file of several parts,
    # whose parts the service takes only in order. clients/: the files dealt out to CURL_CLIENTS
    # configs, each sent by a curl of its own (several clients at once).
    write_cfg(os.path.join(plandir, "upload.cfg"), up)
    write_cfg(os.path.join(plandir, "parallel.cfg"), [x for x in up if count_sections(x) == 1])
    for i, x in enumerate(up):
        if count_sections(x) > 1:
            write_cfg(os.path.join(plandir, "by-file", "%06d.cfg" % i), [x])
    for c in range(clients):
        write_cfg(os.path.join(plandir, "clients", "%02d.cfg" % c), up[c::clients])
    if sink:
        write_cfg(os.path.join(plandir, "sink.cfg"), sinkup)
        for c in range(clients):
            write_cfg(os.path.join(plandir, "sink-clients", "%02d.cfg" % c), sinkup[c::clients])
    with open(os.path.join(plandir, "plan.json"), "w") as f:
        json.dump({"session": svc.session, "run": run, "top": top, "requests": requests,
                   "files": len(files), "bytes": total}, f)
    print(requests)


def cmd_check(codes, expected):
    lines = open(codes).read().split("\n")
    lines = [l for l in lines if l]
    bad = [l for l in lines if not l.startswith("200 ")]
    connects = sum(int(l.split()[2]) for l in lines)
    if len(lines) != int(expected) or bad:
        raise SystemExit("%s: %d answers of %s, %d not 200 (first: %s)" %
                         (codes, len(lines), expected, len(bad), bad[:1]))
    print("%d requests, %d connections, %d bytes received" %
          (len(lines), connects, sum(int(l.split()[1]) for l in lines)))


def cmd_finish(origin, cafile, plandir):
    with open(os.path.join(plandir, "plan.json")) as f:
        plan = json.load(f)
    svc = Service(origin, cafile)
    svc.session = plan["session"]
    svc.request("POST", "/service/orb/autobackup/end", "error_status=0",
                {"X-ORB-Autobackup-id": plan["run"]})
    _, doc = svc.request("GET", "/service/orb/autobackup/%s/restorepoint" % plan["top"])
    date = element(doc, "target_date")
    _, doc = svc.request("GET", "/service/orb/autobackup/%s/restore?target_date=%s&limit=0"
                         "&offset=0" % (plan["top"], date))
    lines, requests, total = [], 0, 0
    for item in re.findall(r"<backup_file>(.*?)</backup_file>", doc, re.S):
        if element(item, "folder_flg").startswith("1"):
            continue
        size = int(element(item, "file_size") or 0)
        total += size
        for k in range(max(1, (size + PART - 1) // PART)):
            headers = {
                "User-Agent": FIXED_HEADERS["User-Agent"],
                "X-ORB-Company-id": FIXED_HEADERS["X-ORB-Company-id"],
                "X-ORB-Service-id": FIXED_HEADERS["X-ORB-Service-id"],
                "X-ORB-Session-id": svc.session,
                "X-ORB-File-Offset": str(k * PART),
                "X-ORB-Filepart-Size": str(PART),
            }
            section(lines, cafile, "%s/service/orb/autobackup/%s/download?target_date=%s" %
                    (os.environ.get("CURL_ORIGIN", origin), element(item, "file_id"), date),
                    headers)
            requests += 1
    if total != plan["bytes"]:
        raise SystemExit("restore list holds %d bytes, %d were sent" % (total, plan["bytes"]))
    with open(os.path.join(plandir, "download.cfg"), "w") as f:
        f.write("\n".join(lines[:-1]) + "\n")
    print(requests)


def main(argv):
    if len(argv) >= 3 and argv[0] == "bodies":
        cmd_bodies(argv[1], argv[2])
    elif len(argv) in (8, 9) and argv[0] == "prepare":
        cmd_prepare(*argv[1:])
    elif len(argv) == 4 and argv[0] == "finish":
        cmd_finish(*argv[1:])
    elif len(argv) == 3 and argv[0] == "check":
        cmd_check(argv[1], argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
