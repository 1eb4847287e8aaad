#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The caller-ID decoder sweep: the same generated recordings for our decoder
and for multimon-ng, minimodem and spandsp's ADSI receiver.

For each standard and SNR it writes one 8 kHz recording holding TRIALS calls
(random numbers, names and dates; white Gaussian noise over 0-4 kHz, SNR over
the bursts), runs every decoder on it and counts the calls decoded exactly
and the wrong numbers. It prints per standard the lowest SNR from which every
point up is 100 % exact, the wrong-number count over all points, and each
decoder's speed as a multiple of real time.

  bench/audio/sweep.py --build build [--trials 100] [--snr -10:20:1]
                       [--standards bell202,v23,dtmf] [--keep DIR]
  bench/audio/sweep.py --build build --tolerance      (ours at 20 dB, offsets)
  bench/audio/sweep.py --build build --false-alarms   (1 h noise, 1 h speech)
"""
import argparse
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import zlib

STANDARDS = ["bell202", "v23", "dtmf"]


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def make_calls(standard, trials, seed, spacing):
    rnd = random.Random(seed)
    calls = []
    names = ["SMITH JOHN", "DOE JANE", "MUELLER HANS", "ROSSI ANNA", "BROWN, ALEX",
             "GARCIA MARIA", "LEE KIM", "NGUYEN VAN"]
    for i in range(trials):
        digits = rnd.randint(7, 11)
        number = str(rnd.randint(1, 9)) + "".join(str(rnd.randint(0, 9)) for _ in range(digits - 1))
        c = {"at": 0.5 + i * spacing, "number": number}
        if standard != "dtmf":
            c["name"] = rnd.choice(names)
            c["datetime"] = "%02d%02d%02d%02d" % (rnd.randint(1, 12), rnd.randint(1, 28),
                                                 rnd.randint(0, 23), rnd.randint(0, 59))
            c["phase"] = rnd.uniform(0, 6.283)
        calls.append(c)
    return calls


def write_recording(gen, path, standard, calls, channel_args):
    args = [gen] + channel_args
    for c in calls:
        args += ["--call", "--standard", standard, "--at", "%.3f" % c["at"], "--number", c["number"]]
        if standard != "dtmf":
            args += ["--format", "mdmf", "--name", c["name"], "--datetime", c["datetime"],
                     "--phase", "%.3f" % c["phase"]]
        for k, v in c.get("extra", {}).items():
            args += [k, str(v)]
    args.append(path)
    subprocess.run(args, check=True)


def audio_seconds(path):
    out = subprocess.run(["soxi", "-D", path], capture_output=True, text=True, check=True)
    return float(out.stdout)


# --- parsing raw message bytes (for decoders that only print bytes) ---------

def plausible(fields):
    """The field rules any receiver applies: a number of digits (or P/O), a
    printable name."""
    n = fields["number"]
    if not (n in ("P", "O") or (0 < len(n) <= 20 and all(c in "0123456789*#+" for c in n))):
        return None
    if any(ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0 for c in fields["name"]):
        return None
    return fields


def parse_message(b):
    """Caller-ID fields from message bytes, or None when any check fails."""
    if len(b) < 3 or len(b) != b[1] + 3 or sum(b) & 0xFF:
        return None
    body = b[2:-1]
    if b[0] == 0x04:
        if len(body) < 9:
            return None
        return plausible({"number": body[8:].decode("latin-1"), "name": ""})
    if b[0] != 0x80:
        return None
    out = {"number": "", "name": ""}
    i = 0
    while i < len(body):
        if i + 2 > len(body):
            return None
        t, n = body[i], body[i + 1]
        v = body[i + 2:i + 2 + n]
        if len(v) != n:
            return None
        if t == 0x02:
            out["number"] = v.decode("latin-1")
        elif t == 0x04 and not out["number"]:
            out["number"] = v.decode("latin-1")
        elif t == 0x07:
            out["name"] = v.decode("latin-1")
        i += 2 + n
    return plausible(out) if out["number"] else None


def messages_in_bytes(data):
    """Every checksum-valid caller-ID message found in a byte stream."""
    found = []
    i = 0
    while i + 3 <= len(data):
        if data[i] in (0x04, 0x80):
            n = data[i + 1]
            m = parse_message(data[i:i + n + 3])
            if m:
                found.append(m)
                i += n + 3
                continue
        i += 1
    return found


# --- the decoders ------------------------------------------------------------

def run_timed(args, **kw):
    before = child_cpu()
    out = subprocess.run(args, capture_output=True, **kw)
    return out, child_cpu() - before


def ours(build, path, standard):
    out, cpu = run_timed([os.path.join(build, "bin", "cid_decode_file"), path], text=True,
                         encoding="latin-1")
    found = []
    for line in out.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 8 and f[4] == "ok":
            found.append({"number": f[5], "name": f[6]})
    m = re.search(r"at (\d+)x real time", out.stderr)
    speed = float(m.group(1)) if m else None
    return found, cpu, speed


def spandsp(build, path, standard):
    prog = os.path.join(build, "bin", "spandsp_adsi_rx")
    out, cpu = run_timed([prog, standard, path], text=True)
    found = []
    for line in out.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 2:
            found.append({"number": f[0], "name": f[1]})
    return found, cpu, None


def multimon(build, path, standard):
    if standard == "dtmf":
        out, cpu = run_timed(["multimon-ng", "-q", "-c", "-a", "DTMF", "-t", "wav", path], text=True)
        keys = "".join(re.findall(r"^DTMF: (.)", out.stdout, re.M))
        return dtmf_numbers(keys), cpu, None
    if standard == "v23":
        out, cpu = run_timed(["multimon-ng", "-q", "-c", "-a", "CLIPFSK", "-t", "wav", path],
                             text=True)
        found = []
        for line in out.stdout.splitlines():
            m = re.search(r"CID=(\S+)", line)
            if m:
                name = re.search(r"NAME=(.*?)(?: [A-Z]+=|$)", line)
                found.append({"number": m.group(1), "name": name.group(1) if name else None})
        return found, cpu, None
    out, cpu = run_timed(["multimon-ng", "-q", "-c", "-a", "UFSK1200", "-t", "wav", path])
    return messages_in_bytes(unbracket(out.stdout)), cpu, None


def unbracket(text):
    """multimon-ng's UFSK1200 output: printable bytes as they are, others as [0xNN]."""
    out = bytearray()
    i = 0
    while i < len(text):
        m = re.match(rb"\[0x([0-9A-Fa-f]{2})\]", text[i:i + 6])
        if m:
            out.append(int(m.group(1), 16))
            i += 6
        else:
            if text[i] != 0x0A:
                out.append(text[i])
            i += 1
    return bytes(out)


def minimodem(build, path, standard):
    tones = {"bell202": ["1200"], "v23": ["-M", "1300", "-S", "2100", "1200"]}[standard]
    out, cpu = run_timed(["minimodem", "--rx", "-q", "-8", "-f", path] + tones)
    return messages_in_bytes(out.stdout), cpu, None


def dtmf_numbers(keys):
    """Numbers out of a DTMF key stream: A...C / A...# / D...C / digits#."""
    nums = []
    for m in re.finditer(r"[AD]?([0-9]+)[C#]", keys):
        nums.append({"number": m.group(1), "name": None})
    return nums


DECODERS = {
    "ours": (ours, STANDARDS),
    "multimon-ng": (multimon, STANDARDS),
    "minimodem": (minimodem, ["bell202", "v23"]),
    "spandsp": (spandsp, STANDARDS),
}


SHOW_WRONG = False


def score(calls, found, check_name):
    """Calls decoded exactly, and decoded numbers that belong to no call."""
    want = {}
    for c in calls:
        want.setdefault(c["number"], []).append(c)
    exact = 0
    wrong = 0
    used = set()
    for f in found:
        cs = want.get(f["number"])
        if not cs:
            wrong += 1
            if SHOW_WRONG:
                print("    wrong number:", f)
            continue
        c = cs[0]
        if id(c) in used:
            continue   # a repeat of the same call
        used.add(id(c))
        if check_name and f.get("name") is not None and f["name"] != c.get("name", ""):
            wrong += 1   # right number, wrong name: still a wrong delivery
            if SHOW_WRONG:
                print("    wrong name:", f, "expected", c.get("name"))
            continue
        exact += 1
    return exact, wrong


def parse_range(text):
    a, b, s = (float(x) for x in text.split(":"))
    out = []
    v = a
    while v <= b + 1e-9:
        out.append(round(v, 3))
        v += s
    return out


def sweep(opts, work):
    gen = os.path.join(opts.build, "bin", "cidbox_signal_gen")
    snrs = parse_range(opts.snr)
    decoders = [d for d in opts.decoders.split(",")]
    for standard in opts.standards.split(","):
        spacing = 3.0 if standard == "dtmf" else 1.2
        results = {d: {} for d in decoders}
        speed = {d: [0.0, 0.0] for d in decoders}
        for snr in snrs:
            calls = make_calls(standard, opts.trials, zlib.crc32(b"%s %.1f" % (standard.encode(), snr)), spacing)
            path = os.path.join(work, "%s_%+05.1f.wav" % (standard, snr))
            write_recording(gen, path, standard, calls, ["--snr", str(snr), "--seed", str(int(snr * 10) + 1000)])
            secs = audio_seconds(path)
            for d in decoders:
                fn, supported = DECODERS[d]
                if standard not in supported:
                    continue
                found, cpu, own = fn(opts.build, path, standard)
                results[d][snr] = score(calls, found, standard != "dtmf")
                speed[d][0] += secs
                speed[d][1] += cpu
                if own:
                    speed[d].append(own)
            line = " ".join("%s %3d/%d w%d" % (d, *results[d][snr][:1], opts.trials, results[d][snr][1])
                            for d in decoders if snr in results[d])
            print("  %-8s %+6.1f dB  %s" % (standard, snr, line), flush=True)
        for d in decoders:
            if not results[d]:
                continue
            lowest = None
            for snr in sorted(results[d], reverse=True):
                if results[d][snr][0] == opts.trials:
                    lowest = snr
                else:
                    break
            wrong = sum(r[1] for r in results[d].values())
            rt = speed[d][0] / speed[d][1] if speed[d][1] > 0 else float("inf")
            print("RESULT %-8s %-12s lowest-100%%: %s  wrong numbers: %d  speed: %.0fx real time%s"
                  % (standard, d, "none" if lowest is None else "%+.1f dB" % lowest, wrong, rt,
                     " (own count %.0fx)" % speed[d][2] if len(speed[d]) > 2 else ""), flush=True)


TOLERANCES = [
    ("nominal", [], {}),
    ("frequency -2%", [], {"--freq": 0.98}),
    ("frequency +2%", [], {"--freq": 1.02}),
    ("bit rate -2%", [], {"--baud": 0.98}),
    ("bit rate +2%", [], {"--baud": 1.02}),
    ("level -45 dBm0", [], {"--level": -45}),
    ("level -5 dBm0", [], {"--level": -5}),
    ("twist -8 dB", [], {"--twist": -8}),
    ("twist +8 dB", [], {"--twist": 8}),
    ("hum 50 Hz at signal level", ["--hum", "0"], {}),
    ("DC offset 0.1", ["--dc", "0.1"], {}),
    ("clipping 10%", ["--clip", "0.1"], {}),
    ("band-pass 300-3400 Hz", ["--bandpass"], {}),
    ("everything at once", ["--hum", "0", "--dc", "0.05", "--clip", "0.1", "--bandpass"],
     {"--freq": 1.02, "--baud": 0.98, "--level": -30, "--twist": 6}),
]


def tolerance(opts, work):
    gen = os.path.join(opts.build, "bin", "cidbox_signal_gen")
    for standard in opts.standards.split(","):
        for name, chan, per in TOLERANCES:
            if "twist" in name and standard != "dtmf" and name != "everything at once":
                continue
            calls = make_calls(standard, opts.trials, 7, 3.0 if standard == "dtmf" else 1.2)
            for c in calls:
                c["extra"] = {k: v for k, v in per.items()
                              if not (k == "--twist" and standard != "dtmf")
                              and not (k == "--baud" and standard == "dtmf")}
            if opts.only and opts.only not in name:
                continue
            for rate in opts.rates.split(","):
                path = os.path.join(work, "tol.wav")
                write_recording(gen, path, standard, calls,
                                ["--rate", rate, "--snr", "20", "--seed", "5"] + chan)
                found, _, _ = ours(opts.build, path, standard)
                exact, wrong = score(calls, found, standard != "dtmf")
                print("TOLERANCE %-8s %-28s %5s Hz: %3d/%d exact, %d wrong"
                      % (standard, name, rate, exact, opts.trials, wrong), flush=True)


def false_alarms(opts, work):
    gen = os.path.join(opts.build, "bin", "cidbox_signal_gen")
    hours = opts.hours
    noise = os.path.join(work, "noise.wav")
    subprocess.run([gen, "--seconds", str(3600 * hours), "--noise-dbm0", "-20", "--seed", "77", noise],
                   check=True)
    speech = os.path.join(work, "speech.wav")
    make_speech(speech, 3600 * hours, work)
    for label, path in (("white noise", noise), ("speech", speech)):
        out, cpu = run_timed([os.path.join(opts.build, "bin", "cid_decode_file"), "--all", path],
                             text=True)
        accepted = [l for l in out.stdout.splitlines() if "\tok\t" in l]
        rejected = [l for l in out.stdout.splitlines() if "\trejected\t" in l]
        print("FALSE-ALARM %-12s %.1f h: %d numbers delivered, %d bursts rejected, %s"
              % (label, audio_seconds(path) / 3600, len(accepted), len(rejected), out.stderr.strip()),
              flush=True)
        for l in accepted:
            print("   ", l)


def make_speech(path, seconds, work):
    """Speech from espeak-ng: sentences in several voices, resampled to 8 kHz."""
    words = ("the quick brown fox jumps over the lazy dog while seven hundred and "
             "forty two callers ring the office on a rainy tuesday morning please hold "
             "the line your call is important to us one two three four five six seven "
             "eight nine zero hash star number sign").split()
    rnd = random.Random(3)
    parts = []
    total = 0.0
    voices = ["en", "en-us", "de", "fr", "es", "it", "nl", "da"]
    i = 0
    while total < seconds:
        text = " ".join(rnd.choice(words) for _ in range(400))
        raw = os.path.join(work, "s%d.wav" % i)
        subprocess.run(["espeak-ng", "-v", voices[i % len(voices)], "-s", str(rnd.randint(120, 220)),
                        "-w", raw, text], check=True, capture_output=True)
        total += audio_seconds(raw)
        parts.append(raw)
        i += 1
    subprocess.run(["sox"] + parts + ["-r", "8000", "-c", "1", "-b", "16", path, "trim", "0",
                                      str(seconds)], check=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build")
    p.add_argument("--trials", type=int, default=100)
    p.add_argument("--snr", default="-10:20:1")
    p.add_argument("--standards", default="bell202,v23,dtmf")
    p.add_argument("--decoders", default="ours,multimon-ng,minimodem,spandsp")
    p.add_argument("--rates", default="8000,11025,16000,22050,44100,48000")
    p.add_argument("--tolerance", action="store_true")
    p.add_argument("--false-alarms", action="store_true")
    p.add_argument("--hours", type=float, default=1.0)
    p.add_argument("--keep")
    p.add_argument("--show-wrong", action="store_true")
    p.add_argument("--only", help="tolerance cases whose name holds this")
    opts = p.parse_args()
    global SHOW_WRONG
    SHOW_WRONG = opts.show_wrong
    work = opts.keep or tempfile.mkdtemp(prefix="cid-sweep-")
    os.makedirs(work, exist_ok=True)
    try:
        if opts.tolerance:
            tolerance(opts, work)
        elif opts.false_alarms:
            false_alarms(opts, work)
        else:
            sweep(opts, work)
    finally:
        if not opts.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
