#!/usr/bin/env python3
"""The demo with one of its ports (19976, 19977) held by another program's listening socket: it
must stop within a bounded time, with a non-zero status, naming the port, before anything of it
talks to the other program. Runs headless against a build folder of links to the two servers.

    test_demo_ports.py DEMO_SH QOV_HOST QOV_WEBPAGE
"""
import errno
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

LIMIT_SECONDS = 30


def hold(port):
    """A listening socket on 127.0.0.1:port, or None when some other program holds it already."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind(("127.0.0.1", port))
        s.listen(8)
    except OSError as e:
        s.close()
        if e.errno == errno.EADDRINUSE:
            return None
        raise
    s.setblocking(False)
    return s


def accepted(s):
    """How many connections reached the holder."""
    n = 0
    while True:
        try:
            c, _ = s.accept()
        except BlockingIOError:
            return n
        c.close()
        n += 1


def run_case(demo, host, webpage, port):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        build = os.path.join(tmp, "build")
        os.mkdir(build)
        # Only the two servers: a demo that goes on past them fails for want of the rest.
        os.symlink(host, os.path.join(build, "qov_host"))
        os.symlink(webpage, os.path.join(build, "qov_webpage"))
        env = dict(os.environ, HOME=tmp, QOV_ROOT=os.path.join(tmp, "root"))
        env.pop("DISPLAY", None)
        holder = hold(port)
        started = time.monotonic()
        p = subprocess.Popen(["bash", demo, build], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             start_new_session=True)
        try:
            out, err = p.communicate(timeout=LIMIT_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            out, err = p.communicate()
            failures.append(f"port {port}: the demo still ran after {LIMIT_SECONDS} s")
        elapsed = time.monotonic() - started
        expected = f"port {port} is in use by another program; stop it and run the demo again"
        if p.returncode == 0:
            failures.append(f"port {port}: the demo ended with status 0")
        if expected not in err:
            failures.append(f"port {port}: no line \"{expected}\" on standard error")
        if holder is not None:
            talked = accepted(holder)
            holder.close()
            if talked:
                failures.append(f"port {port}: the demo connected {talked} time(s) to the holder")
        for f in failures:
            print(f"FAIL {f}\n--- stdout\n{out}--- stderr\n{err}", file=sys.stderr)
        print(f"port {port}: status {p.returncode} after {elapsed:.1f} s")
    return not failures


def main():
    demo, host, webpage = sys.argv[1:4]
    ok = True
    for port in (19976, 19977):
        ok = run_case(demo, host, webpage, port) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
