#!/usr/bin/env python3
"""Turns the rows of bench/run.sh into a JSON record and the Markdown summary.

  report.py RESULTS.tsv META.txt OUT.json OUT.md [LINKS.tsv [BASELINE.json]]

A row: name, rep, seconds, peak RSS (KiB), user CPU s, system CPU s, server CPU s. Speed ratios
are anchor time / tessara time on the same data, so above 1 means tessara was faster. A links
row: name, round trip (ms), requests in flight K, rep, round trips the relay saw waited for;
its time is the results row "link-RTT-NAME" of the same rep. BASELINE is an earlier OUT.json
whose 0 ms ratios this run is held to.
"""
import json
import statistics
import sys

MIB = 1024 * 1024


def load(results, meta_path):
    rows = {}
    with open(results) as f:
        for line in f:
            name, rep, sec, rss, user, sys_, srv = line.rstrip("\n").split("\t")
            rows.setdefault(name, []).append({
                "rep": int(rep), "seconds": float(sec), "rss_kib": int(rss),
                "cpu_s": float(user) + float(sys_), "server_cpu_s": float(srv)})
    meta, sets = {}, {}
    with open(meta_path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.startswith("set."):
                fields = dict(p.split("=") for p in value.split())
                sets[key[4:]] = {"files": int(fields["files"]), "bytes": int(fields["bytes"])}
            else:
                meta[key] = value
    return rows, meta, sets


def summarise(rows):
    out = {}
    for name, runs in rows.items():
        out[name] = {
            "runs": runs,
            "median_s": statistics.median(r["seconds"] for r in runs),
            "median_cpu_s": statistics.median(r["cpu_s"] for r in runs),
            "median_server_cpu_s": statistics.median(r["server_cpu_s"] for r in runs),
            "peak_rss_kib": max(r["rss_kib"] for r in runs),
        }
    return out


def ratio(m, anchor, subject):
    if anchor in m and subject in m and m[subject]["median_s"] > 0:
        return m[anchor]["median_s"] / m[subject]["median_s"]
    return None


def goal(text, measured, target, higher_is_better=True, unit="×"):
    if measured is None:
        return {"goal": text, "target": target, "measured": None, "verdict": "not measured"}
    met = measured >= target if higher_is_better else measured <= target
    if met:
        verdict = "met"
    else:
        gap = (target - measured) / target if higher_is_better else (measured - target) / target
        verdict = "missed by %.0f%%" % (gap * 100)
    return {"goal": text, "target": target, "measured": round(measured, 3), "unit": unit,
            "verdict": verdict}


def load_links(path):
    """{(name, rtt): {"k": K, "waits": [per rep]}} from the links file."""
    out = {}
    if not path:
        return out
    with open(path) as f:
        for line in f:
            name, rtt, k, _rep, waits = line.rstrip("\n").split("\t")
            x = out.setdefault((name, int(rtt)), {"k": int(k), "waits": []})
            x["waits"].append(int(waits))
    return out


# The link runs: (tessara row, curl row, text).
LINK_RUNS = [("first-small", "curl-up-small", "2,000 small files, first backup"),
             ("restore-small", "curl-down-small", "2,000 small files, restore"),
             ("first-large", "curl-up-large", "large, first backup"),
             ("restore-large", "curl-down-large", "large, restore"),
             ("unchanged-tree", None, "tree, unchanged re-run")]


def link_table(m, links):
    """One row per link run and round trip: times, the model, the curl anchor."""
    rows = []
    rtts = sorted({rtt for (_, rtt) in links})
    for name, curl, text in LINK_RUNS:
        base = m.get("link-0-" + name)
        for rtt in rtts:
            x, info = m.get("link-%d-%s" % (rtt, name)), links.get((name, rtt))
            if not x or not info:
                continue
            waits = statistics.median(info["waits"])
            model = base["median_s"] + waits * rtt / 1000 / info["k"] if base else None
            c = m.get("link-%d-%s" % (rtt, curl)) if curl else None
            rows.append({"run": name, "text": text, "rtt_ms": rtt, "k": info["k"],
                         "seconds": x["median_s"], "round_trips": waits, "model_s": model,
                         "of_model": x["median_s"] / model if model else None,
                         "curl_s": c["median_s"] if c else None,
                         "curl_ratio": c["median_s"] / x["median_s"] if c else None})
    return rows


def link_row(lt, run, rtt):
    return next((r for r in lt if r["run"] == run and r["rtt_ms"] == rtt), None)


# Ratios held against the baseline: tessara against programs measured beside it in the same
# run, so that the machine's own speed on the day cancels out.
BASELINE_PAIRS = [("curl-up", "first"), ("restic-unchanged", "unchanged"),
                  ("curl-down", "restore")]


def against_baseline(m, baseline):
    out = []
    if not baseline:
        return out
    old = baseline["measurements"]
    for anchor, subject in BASELINE_PAIRS:
        for s in ("small", "large", "mixed", "many"):
            a, b = "%s-%s" % (anchor, s), "%s-%s" % (subject, s)
            now, then = ratio(m, a, b), ratio(old, a, b)
            if now is not None and then is not None:
                out.append({"ratio": "%s ÷ %s" % (a, b), "now": now, "baseline": then,
                            "kept": now / then})
    return out


def goals(m, lt=(), kept=(), baseline_name=None):
    g = []
    for run, text, k in (("first-small", "2,000 small files, first backup", 8),
                         ("restore-small", "2,000 small files, restore", 8),
                         ("first-large", "large, first backup", 4),
                         ("restore-large", "large, restore", 4)):
        r = link_row(lt, run, 50)
        g.append(goal("50 ms, %s, K = %d ≥ 0.8 × curl with %d in flight" % (text, k, k),
                      r["curl_ratio"] if r else None, 0.8))
    r = link_row(lt, "unchanged-tree", 50)
    g.append(goal("50 ms, tree, unchanged re-run, K = 8 ≤ 1.25 × the model", 
                  r["of_model"] if r else None, 1.25, higher_is_better=False,
                  unit="× model"))
    g.append(goal("0 ms, every set: ≥ 0.95 × the ratios against curl and restic of %s" %
                  (baseline_name or "the baseline"),
                  min(x["kept"] for x in kept) if kept else None, 0.95,
                  unit="× (lowest)"))
    g.append(goal("first backup of large ≥ 0.8 × curl kept-alive part upload",
                  ratio(m, "curl-up-large", "first-large"), 0.8))
    g.append(goal("first backup of small ≥ 0.7 × curl kept-alive one request per file",
                  ratio(m, "curl-up-small", "first-small"), 0.7))
    g.append(goal("unchanged re-run of many faster than restic's unchanged re-run",
                  ratio(m, "restic-unchanged-many", "unchanged-many"), 1.0))
    local = None
    if "localwork-many" in m and "statwalk-many" in m and m["statwalk-many"]["median_s"] > 0:
        local = m["localwork-many"]["median_s"] / m["statwalk-many"]["median_s"]
    g.append(goal("unchanged re-run of many: local work (walk, comparison, history saves) "
                  "≤ 3 × bare stat walk",
                  local, 3.0, higher_is_better=False, unit="× stat walk"))
    g.append(goal("restore of large ≥ 0.8 × curl ranged part downloads",
                  ratio(m, "curl-down-large", "restore-large"), 0.8))
    rss = None
    if "first-large" in m:
        rss = max(m[n]["peak_rss_kib"] for n in ("first-large", "restore-large") if n in m) / 1024
    g.append(goal("client peak RSS on large (backup and restore) ≤ 64 MiB", rss, 64.0,
                  higher_is_better=False, unit="MiB"))
    g.append(goal("tessara-server, large parts from curl ≥ 0.8 × nginx storing and syncing "
                  "each body", ratio(m, "sink-up-large", "curl-up-large"), 0.8))
    g.append(goal("tessara-server, 8 curls uploading small files at once ≥ 0.5 × the same nginx",
                  ratio(m, "clients8-sink-small", "clients8-up-small"), 0.5))
    return g


def scaling(m, sets):
    out = []
    base = None
    for s in ("scale-10k", "scale-50k", "many"):
        u, w = m.get("unchanged-" + s), m.get("statwalk-" + s)
        if not u or not w or s not in sets:
            continue
        n = sets[s]["files"]
        row = {"set": s, "files": n, "unchanged_s": u["median_s"], "statwalk_s": w["median_s"],
               "unchanged_us_per_file": u["median_s"] / n * 1e6,
               "statwalk_us_per_file": w["median_s"] / n * 1e6}
        lw = m.get("localwork-" + s)
        if lw:
            row["localwork_s"] = lw["median_s"]
            row["localwork_us_per_file"] = lw["median_s"] / n * 1e6
        if base is None:
            base = row
        row["unchanged_growth"] = row["unchanged_us_per_file"] / base["unchanged_us_per_file"]
        row["statwalk_growth"] = row["statwalk_us_per_file"] / base["statwalk_us_per_file"]
        if "localwork_s" in row and "localwork_s" in base and base["localwork_us_per_file"] > 0:
            row["localwork_growth"] = (row["localwork_us_per_file"] /
                                       base["localwork_us_per_file"])
        out.append(row)
    return out


def fmt(x, digits=2):
    return "–" if x is None else ("%.*f" % (digits, x))


def markdown(meta, sets, m, g, sc, lt=(), kept=()):
    L = []
    L.append("# tessara benchmark results")
    L.append("")
    L.append("%s, host `%s` (%s, %s cores), commit `%s`, %s data sets, median of %s runs, warm "
             "page cache, everything on loopback. Produced by `bench/run.sh`." %
             (meta.get("date"), meta.get("host"), meta.get("cpu"), meta.get("cores"),
              meta.get("commit"), meta.get("mode"), meta.get("repeat")))
    L.append("")
    L.append("Load average (1, 5, 15 min) at the start: %s; before the link runs: %s; at the end: "
             "%s." % (meta.get("load.start", "–"), meta.get("load.links", "–"),
                      meta.get("load.end", "–")))
    L.append("")
    L.append("## Goals")
    L.append("")
    L.append("| goal | target | measured | verdict |")
    L.append("|---|---|---|---|")
    for x in g:
        unit = x.get("unit", "×")
        L.append("| %s | %s %s | %s | **%s** |" % (x["goal"], x["target"], unit,
                                                   fmt(x["measured"]), x["verdict"]))
    L.append("")
    L.append("Ratios are anchor time ÷ tessara time on the same data: above 1, tessara is "
             "faster.")
    L.append("")
    L.append("## Ratios, tessara ÷ anchor")
    L.append("")
    names = [s for s in ("small", "large", "mixed", "many") if s in sets]
    L.append("| tessara | anchor | " + " | ".join(names) + " |")
    L.append("|---|---|" + "---|" * len(names))
    pairs = [("first", "curl-up", "curl, same requests, one connection"),
             ("first", "rsync-first", "rsync -a to a local directory"),
             ("first", "restic-first", "restic backup, local repository"),
             ("first", "cat", "cat of every file"),
             ("unchanged", "rsync-unchanged", "rsync -a, unchanged"),
             ("unchanged", "restic-unchanged", "restic backup, unchanged"),
             ("unchanged", "statwalk", "find -printf '%s %T@' (stat walk)"),
             ("restore", "curl-down", "curl ranged part downloads")]
    for subject, anchor, text in pairs:
        cells = [fmt(ratio(m, "%s-%s" % (anchor, s), "%s-%s" % (subject, s))) for s in names]
        if all(c == "–" for c in cells):
            continue
        L.append("| %s | %s | %s |" % (subject, text, " | ".join(cells)))
    L.append("")
    if lt:
        L.append("## Links: a round trip away")
        L.append("")
        L.append("tessara-cli and curl through `delay_relay` (each direction delayed by half the "
                 "round trip, a new connection by one more) on loopback, K requests in flight "
                 "(`--parallel K`; curl `--parallel --parallel-max K`, one curl per file of "
                 "several parts, whose parts the service takes only in order). Round trips: "
                 "what the relay saw a peer wait for (new connections and each time the client "
                 "spoke again after an answer, summed over connections). Model: time at 0 ms + "
                 "round trips × RTT ÷ K.")
        L.append("")
        L.append("| run | K | RTT ms | tessara s | round trips | model s | ÷ model | curl s "
                 "| curl ÷ tessara |")
        L.append("|---|---|---|---|---|---|---|---|---|")
        for r in lt:
            L.append("| %s | %d | %d | %.2f | %d | %s | %s | %s | %s |" %
                     (r["text"], r["k"], r["rtt_ms"], r["seconds"], r["round_trips"],
                      fmt(r["model_s"]), fmt(r["of_model"]), fmt(r["curl_s"]),
                      fmt(r["curl_ratio"])))
        L.append("")
        L.append("Sets: %s." % "; ".join(
            "%s %d files, %d bytes" % (s, v["files"], v["bytes"])
            for s, v in sets.items() if s.startswith("link-")))
        L.append("")
    if kept:
        L.append("## 0 ms against the baseline")
        L.append("")
        L.append("| ratio | now | baseline | kept |")
        L.append("|---|---|---|---|")
        for x in kept:
            L.append("| %s | %.2f | %.2f | %.2f |" % (x["ratio"], x["now"], x["baseline"],
                                                     x["kept"]))
        L.append("")
    L.append("## Times")
    L.append("")
    L.append("| measurement | median s | MB/s | files/s | peak RSS MiB | CPU s | server CPU s |")
    L.append("|---|---|---|---|---|---|---|")
    order = ["small", "large", "mixed", "many", "scale-10k", "scale-50k"]

    def set_of(name):
        return next((k for k in sorted(order, key=len, reverse=True) if name.endswith("-" + k)),
                    None)

    for name in sorted(m, key=lambda n: (order.index(set_of(n)) if set_of(n) else 99, n)):
        if name.startswith("link-"):
            continue
        x = m[name]
        s = set_of(name) if set_of(name) in sets else None
        mbs = fps = None
        if s and x["median_s"] > 0:
            mbs = sets[s]["bytes"] / 1e6 / x["median_s"]
            fps = sets[s]["files"] / x["median_s"]
        L.append("| %s | %.3f | %s | %s | %.1f | %.2f | %.2f |" %
                 (name, x["median_s"], fmt(mbs, 0), fmt(fps, 0), x["peak_rss_kib"] / 1024,
                  x["median_cpu_s"], x["median_server_cpu_s"]))
    L.append("")
    L.append("CPU s is the measured command's user + system time; server CPU s is what "
             "tessara-server used meanwhile (from /proc/PID/stat). `localwork-*` is the "
             "engine's own count, in the run's `--json` answer, of the CPU time its worker "
             "spent on the walk, the comparison with the previous run and the history saves of "
             "the unchanged re-run (the rest of that run's CPU is process start-up, sign-in and "
             "the requests, one per folder).")
    L.append("")
    for name in ("first-large", "curl-up-large", "restore-large", "curl-down-large"):
        if name in m and m[name]["median_s"] > 0:
            L.append("- server's CPU share during %s: %.0f%% of one core (client: %.0f%%)" %
                     (name, 100 * m[name]["median_server_cpu_s"] / m[name]["median_s"],
                      100 * m[name]["median_cpu_s"] / m[name]["median_s"]))
    L.append("")
    if sc:
        L.append("## Scaling of the unchanged re-run")
        L.append("")
        L.append("| set | files | unchanged s | µs/file | growth | local work s | µs/file | growth "
                 "| stat walk s | µs/file | growth |")
        L.append("|---|---|---|---|---|---|---|---|---|---|---|")
        for r in sc:
            L.append("| %s | %d | %.3f | %.1f | %.2f | %s | %s | %s | %.3f | %.2f | %.2f |" %
                     (r["set"], r["files"], r["unchanged_s"], r["unchanged_us_per_file"],
                      r["unchanged_growth"], fmt(r.get("localwork_s"), 3),
                      fmt(r.get("localwork_us_per_file")), fmt(r.get("localwork_growth")),
                      r["statwalk_s"], r["statwalk_us_per_file"], r["statwalk_growth"]))
        L.append("")
        L.append("Growth is the time per file relative to the smallest set: 1.00 is linear. The "
                 "whole re-run's time per file falls because of its fixed part (start-up, "
                 "sign-in, run start and end); its local work is the part that grows with the "
                 "files.")
        L.append("")
    L.append("## Data sets")
    L.append("")
    L.append("| set | files | bytes |")
    L.append("|---|---|---|")
    for s, v in sorted(sets.items()):
        L.append("| %s | %d | %d |" % (s, v["files"], v["bytes"]))
    L.append("")
    L.append("Tools: %s; %s; %s; %s." % (meta.get("curl"), meta.get("restic"), meta.get("rsync"),
                                          meta.get("nginx")))
    L.append("")
    return "\n".join(L)


def main(argv):
    if len(argv) not in (4, 5, 6):
        raise SystemExit(__doc__)
    rows, meta, sets = load(argv[0], argv[1])
    m = summarise(rows)
    lt = link_table(m, load_links(argv[4] if len(argv) > 4 else None))
    baseline, baseline_name = None, None
    if len(argv) > 5 and argv[5]:
        with open(argv[5]) as f:
            baseline = json.load(f)
        baseline_name = "`%s` (commit `%s`)" % (argv[5].rsplit("/", 1)[-1],
                                                 baseline["meta"].get("commit"))
    kept = against_baseline(m, baseline)
    g = goals(m, lt, kept, baseline_name)
    sc = scaling(m, sets)
    with open(argv[2], "w") as f:
        json.dump({"meta": meta, "sets": sets, "measurements": m, "goals": g, "scaling": sc,
                   "links": lt, "baseline": kept}, f, indent=1, ensure_ascii=False)
    with open(argv[3], "w") as f:
        f.write(markdown(meta, sets, m, g, sc, lt, kept))


if __name__ == "__main__":
    main(sys.argv[1:])
