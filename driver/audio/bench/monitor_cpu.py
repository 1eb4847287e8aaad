#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-process CPU of `cidbox monitor` on 16 lines at 48 kHz, run by hand.

It writes one recording of 16 lines at 48 kHz (noise at -40 dBm0, one call
on each line) and runs `cidbox monitor --seconds S` on it, replayed at its
real-time pace, and beside it the same command on the simulated box (the
cost of the program and its polling alone). With --baseline BUILD the same
two runs of another build come in the same table, taken in turns, so that
both see the same load. Prints each run's share of one core (user + system
time of the process over its wall time) and the median of the rounds.

  driver/audio/bench/monitor_cpu.py [--build build] [--baseline OTHER_BUILD]
                                    [--seconds 20] [--rounds 3]
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_monitor(build, device, seconds, runtime):
    env = dict(os.environ, CIDBOX_DEVICE=device, XDG_RUNTIME_DIR=runtime)
    cmd = [os.path.join(build, "bin", "cidbox"), "monitor", "--seconds", str(seconds)]
    cpu0 = children_cpu()
    start = time.monotonic()
    out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=False).stdout
    wall = time.monotonic() - start
    calls = sum(1 for line in out.decode(errors="replace").splitlines() if " line " in line)
    return 100.0 * (children_cpu() - cpu0) / wall, calls


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build")
    p.add_argument("--baseline")
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--rounds", type=int, default=3)
    opts = p.parse_args()
    work = tempfile.mkdtemp(prefix="cid-monitor-cpu-")
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700)
    rec = os.path.join(work, "sixteen.wav")
    gen = [os.path.join(opts.build, "bin", "cidbox_signal_gen"), "--rate", "48000", "--lines",
           "16", "--seconds", str(opts.seconds + 5), "--noise-dbm0", "-40", "--seed", "4"]
    for line in range(1, 17):
        gen += ["--call", "--line", str(line), "--at", str(1 + 0.5 * line), "--standard",
                "bell202", "--number", "55512%02d" % line]
    subprocess.run(gen + [rec], check=True)
    builds = [("this build", opts.build)]
    if opts.baseline:
        builds.append(("baseline", opts.baseline))
    devices = [("simulated box", "sim"), ("audio, 16 x 48 kHz", "audio:file:" + rec)]
    results = {}
    for _ in range(opts.rounds):
        for bname, build in builds:
            for dname, device in devices:
                share, calls = run_monitor(build, device, opts.seconds, runtime)
                results.setdefault((bname, dname), []).append((share, calls))
    print("cidbox monitor for %.0f s, share of one core (median of %d rounds; load average %s):"
          % (opts.seconds, opts.rounds, " ".join("%.1f" % x for x in os.getloadavg())))
    for bname, _ in builds:
        for dname, _ in devices:
            runs = results[(bname, dname)]
            shares = [s for s, _ in runs]
            print("  %-10s %-20s %5.2f %%   (rounds: %s; calls shown: %s)"
                  % (bname, dname, statistics.median(shares),
                     " ".join("%.2f" % s for s in shares),
                     " ".join(str(c) for _, c in runs)))
    subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())
