#!/usr/bin/env python3
"""The service under a crowd: a real orvane-core on a loopback port over a home folder of
its own; 200 keep-alive clients ask for thumbnails, gallery pages and progress while a scan
of 20,000 photos runs and then the scene run, for 5 minutes. Reports crashes, dropped
connections, 5xx answers and the service's peak resident memory.

Not a test: it reports figures only. Build orvane-core first, then
  bench/load/load-run.py [--build build] [--clients 200] [--photos 20000] [--seconds 300]
Loopback only; everything it writes lies in one temporary folder, removed at the end.
"""
import argparse
import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def resident_mb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def make_corpus(folder, photos):
    """Distinct pictures (colour, grey, 16-bit, CMYK) under many names: the scan probes every
    name, the scene run decodes every one."""
    seeds = os.path.join(folder, ".seeds")
    os.makedirs(seeds)
    kinds = []
    for i in range(24):
        mean = 40 + i * 8
        path = os.path.join(seeds, f"seed{i}")
        if i % 4 == 1:  # grey
            subprocess.run(["vips", "gaussnoise", path + ".jpg[Q=80]", "1600", "1200", "--mean", str(mean),
                            "--sigma", "30"], check=True)
            kinds.append(path + ".jpg")
        elif i % 4 == 2:  # 16-bit colour PNG
            subprocess.run(["vips", "gaussnoise", path + "-g.v", "800", "600", "--mean", str(mean), "--sigma", "30"],
                           check=True)
            subprocess.run(["vips", "bandjoin", f"{path}-g.v {path}-g.v {path}-g.v", path + "-c.v"], check=True)
            subprocess.run(["vips", "linear", path + "-c.v", path + "-16.v", "257", "0", "--uchar=false"], check=True)
            subprocess.run(["vips", "cast", path + "-16.v", path + "-u.v", "ushort"], check=True)
            subprocess.run(["vips", "copy", path + "-u.v", path + ".png", "--interpretation", "rgb16"], check=True)
            kinds.append(path + ".png")
        else:  # colour JPEG
            subprocess.run(["vips", "gaussnoise", path + "-g.v", "2400", "1600", "--mean", str(mean), "--sigma", "30"],
                           check=True)
            subprocess.run(["vips", "bandjoin", f"{path}-g.v {path}-g.v {path}-g.v", path + "-c.v"], check=True)
            subprocess.run(["vips", "copy", path + "-c.v", path + ".jpg[Q=80]", "--interpretation", "srgb"], check=True)
            kinds.append(path + ".jpg")
        for left in os.listdir(seeds):
            if left.endswith(".v"):
                os.unlink(os.path.join(seeds, left))
    names = []
    for i in range(photos):
        seed = kinds[i % len(kinds)]
        sub = os.path.join(folder, f"{i // 1000:03d}")
        os.makedirs(sub, exist_ok=True)
        name = os.path.join(sub, f"IMG_{i:05d}{os.path.splitext(seed)[1]}")
        os.link(seed, name)
        names.append(name)
    return names


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.status5xx = 0
        self.dropped = 0
        self.other = {}

    def add(self, status=None, dropped=False):
        with self.lock:
            self.requests += 1
            if dropped:
                self.dropped += 1
            elif status >= 500:
                self.status5xx += 1
            elif status >= 400:
                self.other[status] = self.other.get(status, 0) + 1


def client(port, token, names, until, tally, seed):
    rng = random.Random(seed)
    conn = None
    while time.monotonic() < until:
        if conn is None:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        roll = rng.random()
        if roll < 0.75:
            size = rng.choice([120, 240, 240, 480, 64 + rng.randrange(400)])
            path = names[rng.randrange(len(names))]
            target = f"/api/thumbnail?size={size}&path=" + path.replace("%", "%25").replace("+", "%2B")
        elif roll < 0.9:
            target = f"/api/gallery?limit=60&offset={rng.randrange(2000)}"
        else:
            target = "/api/gallery/progress"
        try:
            conn.request("GET", target, headers={"X-Orvane-Token": token, "Connection": "keep-alive"})
            res = conn.getresponse()
            res.read()
            tally.add(res.status)
            if res.getheader("Connection", "").lower() == "close":
                conn.close()
                conn = None
        except (OSError, http.client.HTTPException):
            tally.add(dropped=True)
            conn.close()
            conn = None
            time.sleep(0.05)
    if conn is not None:
        conn.close()


def call(port, token, method, target, body=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        headers = {"X-Orvane-Token": token}
        data = None
        if body is not None:
            data = json.dumps(body)
            headers["Content-Type"] = "application/json"
        conn.request(method, target, body=data, headers=headers)
        res = conn.getresponse()
        return res.status, res.read()
    finally:
        conn.close()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.environ.get("ORVANE_BUILD_DIR", os.path.join(here, "..", "..", "build")))
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--photos", type=int, default=20000)
    parser.add_argument("--seconds", type=int, default=300)
    args = parser.parse_args()
    binary = os.path.join(args.build, "share", "orvane", "orvane-core")
    if not os.access(binary, os.X_OK):
        sys.exit(f"load-run: no orvane-core at {binary}; build it first")

    work = tempfile.mkdtemp(prefix="orvane-load.")
    try:
        home = os.path.join(work, "home")
        library = os.path.join(home, "Pictures", "Load")
        os.makedirs(library)
        print(f"load-run: writing {args.photos} photos", flush=True)
        names = make_corpus(library, args.photos)

        port = free_port()
        data_dir = os.path.join(home, ".local", "share", "orvane-core")
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=home, ORVANE_HOST="127.0.0.1", ORVANE_PORT=str(port), ORVANE_CORE_DATA_DIR=data_dir)
        log = open(os.path.join(work, "orvane-core.log"), "w")
        core = subprocess.Popen([binary, "--server-only"], env=env, stdout=log, stderr=subprocess.STDOUT)
        token = ""
        for _ in range(200):
            try:
                with open(os.path.join(data_dir, "access-token")) as f:
                    token = f.read().strip()
                if token and call(port, token, "GET", "/api/gallery/progress")[0] == 200:
                    break
            except OSError:
                pass
            time.sleep(0.1)
        start_rss = resident_mb(core.pid, "VmRSS")
        print(f"load-run: service up ({start_rss:.0f} MB); {args.clients} clients for {args.seconds} s", flush=True)

        tally = Tally()
        until = time.monotonic() + args.seconds
        status, body = call(port, token, "POST", "/api/scan/start",
                            {"scan_mode": "custom", "folder_path": library, "include_caches": False,
                             "include_disk_images": False})
        if status != 200:
            sys.exit(f"load-run: the scan was refused: {status} {body[:200]!r}")
        threads = [threading.Thread(target=client, args=(port, token, names, until, tally, i), daemon=True)
                   for i in range(args.clients)]
        for t in threads:
            t.start()

        peak = start_rss
        scene_started = False
        scan_seconds = scene_seconds = None
        began = time.monotonic()
        while time.monotonic() < until and core.poll() is None:
            peak = max(peak, resident_mb(core.pid, "VmRSS"))
            try:
                if not scene_started:
                    progress = json.loads(call(port, token, "GET", "/api/gallery/progress")[1])
                    if not progress.get("scanning", True):
                        scan_seconds = time.monotonic() - began
                        scene_started = call(port, token, "POST", "/api/ai/apple_refresh?limit=0")[0] == 200
                elif scene_seconds is None:
                    run = json.loads(call(port, token, "GET", "/api/ai/apple_refresh/status")[1])
                    if run.get("status") not in ("running", None):
                        scene_seconds = time.monotonic() - began - scan_seconds
            except (OSError, ValueError, http.client.HTTPException):
                pass
            time.sleep(0.2)
        crashed = core.poll() is not None
        for t in threads:
            t.join()
        peak = max(peak, resident_mb(core.pid, "VmHWM"))
        print(json.dumps({
            "clients": args.clients,
            "photos": args.photos,
            "seconds": args.seconds,
            "requests": tally.requests,
            "crashed": crashed,
            "exit_code": core.returncode,
            "dropped_connections": tally.dropped,
            "status_5xx": tally.status5xx,
            "status_4xx": tally.other,
            "start_rss_mb": round(start_rss),
            "peak_rss_mb": round(peak),
            "scan_seconds": None if scan_seconds is None else round(scan_seconds),
            "scene_run_seconds": None if scene_seconds is None else round(scene_seconds),
        }, indent=2))
        if core.poll() is None:
            core.send_signal(signal.SIGTERM)
            core.wait(timeout=30)
        log.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
