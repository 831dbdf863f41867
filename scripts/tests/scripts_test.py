#!/usr/bin/env python3
"""The scripts and programs as a newcomer first runs them.

  scripts_test.py CASE     CASE: help_and_version, wrong_arguments,
                           run_refuses_a_wrong_variant, run_stops_everything_on_sigterm,
                           run_stops_the_build_on_sigterm

Needs VN_BUILD_DIR (a build holding bin/kx264, bin/vn-virtual-unit and
bin/libVNUSBTools.so) and VN_SOURCE_DIR; ctest sets both. Run by hand without
them, or with the programs missing, it fails and says what is missing.
"""
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def need_env(name):
    value = os.environ.get(name, "")
    if not value:
        sys.exit(f"{name} is not set; run through ctest or set it (see the top of this file)")
    return value


SOURCE = need_env("VN_SOURCE_DIR")
BUILD = need_env("VN_BUILD_DIR")
BIN = os.path.join(BUILD, "bin")
for program in ("kx264", "vn-virtual-unit", "libVNUSBTools.so"):
    if not os.path.exists(os.path.join(BIN, program)):
        sys.exit(f"{os.path.join(BIN, program)} is missing; build it first")

SCRIPTS = ["build.sh", "fuzz.sh", "run.sh", "sanitize.sh", "setup.sh", "test.sh"]


def private_env(home):
    """An environment without any display and with every per-user folder in home."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "VNUSBTOOLS_LOOPBACK")}
    for key, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_STATE_HOME", ".local/state"),
                     ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[key] = path
    env["VN_BUILD_DIR"] = BUILD
    env["VN_SKIP_BUILD"] = "1"
    return env


def run(args, env, timeout=30):
    return subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)


def help_and_version(home):
    env = private_env(home)
    # The programs, headless: the editor must answer before it needs a screen.
    r = run([os.path.join(BIN, "kx264"), "--help"], env)
    check(r.returncode == 0, f"kx264 --help exits {r.returncode}: {r.stderr}")
    check("Usage:" in r.stdout and "--version" in r.stdout and "VNUSBTOOLS_LOOPBACK" in r.stdout,
          "kx264 --help prints its usage: " + r.stdout)
    r = run([os.path.join(BIN, "kx264"), "--version"], env)
    check(r.returncode == 0 and re.fullmatch(r"kx264 \d+\.\d+\.\d+\n", r.stdout) is not None,
          f"kx264 --version: {r.returncode} {r.stdout!r} {r.stderr!r}")
    # The editor's version is the one its version check compares: 1.0.3.
    # Everything of the project shows that one version.
    check(r.stdout == "kx264 1.0.3\n", f"the editor is version 1.0.3: {r.stdout!r}")

    unit = os.path.join(BIN, "vn-virtual-unit")
    r = run([unit, "--help"], env)
    check(r.returncode == 0, f"vn-virtual-unit --help exits {r.returncode}")
    for word in ("--variant NAME", "Stage", "Stomp", "MIDI", "Corvane II Stomp"):
        check(word in r.stdout, f"vn-virtual-unit --help names {word}")
    r = run([unit, "--version"], env)
    check(r.returncode == 0 and r.stdout == "vn-virtual-unit 1.0.3\n",
          f"vn-virtual-unit --version: {r.returncode} {r.stdout!r}")
    r = run([unit, "--socket", os.path.join(home, "x.sock"), "--variant", "Stomp2"], env)
    check(r.returncode == 2, "a wrong variant is refused")
    check('unknown variant "Stomp2"' in r.stderr and "Stage, Stomp or MIDI" in r.stderr,
          "a wrong variant is named with the accepted ones: " + r.stderr)

    # The scripts: --help and --version print and end well, before any set-up
    # or build (setup.sh --help installs nothing).
    for script in SCRIPTS:
        path = os.path.join(SOURCE, "scripts", script)
        r = run([path, "--help"], env)
        check(r.returncode == 0, f"{script} --help exits {r.returncode}: {r.stderr}")
        check(f"scripts/{script}" in r.stdout, f"{script} --help shows how it is called: {r.stdout}")
        r = run([path, "--version"], env)
        check(r.returncode == 0 and r.stdout == f"{script} (kx264 project) 1.0.3\n",
              f"{script} --version: {r.returncode} {r.stdout!r}")


def wrong_arguments(home):
    """Each program and script refuses what it does not know, in a line or two
    that point to --help, without building, installing or opening a window."""
    env = private_env(home)
    kx264 = os.path.join(BIN, "kx264")
    # Without a display: the refusal comes before any window system is needed.
    for args, named in ((["--variant", "Stomp"], "unknown option '--variant'"),
                        (["-platform", "offscreen", "-style", "Fusion", "--bogus"], "unknown option '--bogus'"),
                        (["--platform=offscreen"], "unknown option '--platform=offscreen'"),
                        (["preset.kx"], "unexpected argument 'preset.kx'"),
                        (["-platform"], "'-platform' needs a value")):
        r = run([kx264] + args, env)
        check(r.returncode == 2, f"kx264 {args} exits 2, not {r.returncode}: {r.stderr!r}")
        check(named in r.stderr and "kx264 --help" in r.stderr and r.stderr.count("\n") == 1,
              f"kx264 {args} says so in one line pointing to --help: {r.stderr!r}")
    # No display at all: what is missing is said, not Qt's advice to reinstall.
    r = run([kx264], env)
    check(r.returncode == 1, f"kx264 without a display exits 1, not {r.returncode}")
    check("no display" in r.stderr and "scripts/run.sh" in r.stderr and "xvfb-run" in r.stderr,
          f"kx264 without a display says that one is needed and how to get one: {r.stderr!r}")
    check("Reinstalling" not in r.stderr, f"no advice to reinstall: {r.stderr!r}")

    unit = os.path.join(BIN, "vn-virtual-unit")
    for args, named in ((["--socket", os.path.join(home, "x.sock"), "--bogus"], "--bogus"),
                        (["--variant", "Stomp"], "--socket")):
        r = run([unit] + args, env)
        lines = r.stderr.splitlines()
        check(r.returncode == 2, f"vn-virtual-unit {args} exits 2, not {r.returncode}")
        check(len(lines) == 2 and named in lines[0] and "vn-virtual-unit --help" in lines[1],
              f"vn-virtual-unit {args}: the error and one line pointing to --help: {r.stderr!r}")

    scripts = os.path.join(SOURCE, "scripts")
    r = run([os.path.join(scripts, "setup.sh"), "--bogus"], env)
    check(r.returncode == 2 and "--bogus" in r.stderr, f"setup.sh --bogus is refused: {r.returncode} {r.stderr!r}")
    # Options after the targets are options: the unknown target is the only
    # complaint (and nothing is built).
    r = run([os.path.join(scripts, "fuzz.sh"), "receive", "-t", "20", "nosuch"], env)
    check(r.returncode == 2 and "unknown target 'nosuch'" in r.stderr and "'-t'" not in r.stderr,
          f"fuzz.sh receive -t 20 nosuch: {r.returncode} {r.stderr!r}")
    r = run([os.path.join(scripts, "fuzz.sh"), "receive", "-t", "soon"], env)
    check(r.returncode == 2 and "-t" in r.stderr, f"fuzz.sh -t soon is refused: {r.returncode} {r.stderr!r}")


def run_refuses_a_wrong_variant(home):
    env = private_env(home)
    r = run([os.path.join(SOURCE, "scripts", "run.sh"), "--variant", "Stomp2"], env, timeout=60)
    check(r.returncode == 2, f"run.sh with a wrong variant exits 2, not {r.returncode}")
    check('unknown variant "Stomp2"' in r.stderr, "the unit's own error is shown: " + r.stderr)
    check("accepted variants: Stage, Stomp, MIDI" in r.stderr, "the accepted names are shown: " + r.stderr)
    check("editor started" not in r.stderr, "no editor is started for a unit that did not come up")
    left = os.listdir(env["XDG_RUNTIME_DIR"]) + os.listdir(env["TMPDIR"])
    check(not left, f"nothing is left behind: {left}")


def session_members(sid):
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            # After the name: state, ppid, pgrp, session.
            if int(fields[3]) == sid and fields[0] != "Z":
                members.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return members


def read_lines_until(proc, pattern, timeout):
    """Reads the process's standard error until a line matches; returns the text read.

    The lines are taken by a thread of their own: a buffered reader may hold
    several lines at once, which waiting on the pipe would not see.
    """
    if not hasattr(proc, "lines"):
        proc.lines = queue.Queue()

        def pump():
            for line in proc.stderr:
                proc.lines.put(line)
            proc.lines.put(None)

        threading.Thread(target=pump, daemon=True).start()
    text = ""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            line = proc.lines.get(timeout=0.2)
        except queue.Empty:
            continue
        if line is None:
            break
        text += line
        if re.search(pattern, line):
            return text
    return text


def run_stops_everything_on_sigterm(home):
    if shutil.which("Xvfb") is None or shutil.which("xauth") is None:
        check(False, "Xvfb and xauth are needed (scripts/setup.sh installs them)")
        return
    env = private_env(home)
    # A short variant name, no display: the script starts the unit, its own
    # Xvfb screen and the editor.
    proc = subprocess.Popen([os.path.join(SOURCE, "scripts", "run.sh"), "--variant", "stomp"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
    sid = proc.pid
    try:
        text = read_lines_until(proc, r"editor started", 60)
        check("editor started" in text, "the editor starts: " + text)
        check("vn-virtual-unit: Corvane II Stomp (normal firmware)" in text,
              "the short name in any case is the variant: " + text)
        screen = re.search(r"under Xvfb \(screen :(\d+)\)", text)
        check(screen is not None, "the Xvfb screen is named: " + text)
        if screen:
            check(os.path.exists(f"/tmp/.X11-unix/X{screen.group(1)}"),
                  f"the screen named, :{screen.group(1)}, is the one Xvfb serves")
        # The editor is up once its library writes the log (within a second
        # of loading it).
        log = os.path.join(env["XDG_STATE_HOME"], "VNUSBTools", "logfile.txt")
        for _ in range(300):
            if os.path.exists(log) or proc.poll() is not None:
                break
            time.sleep(0.1)
        check(os.path.exists(log), "the editor runs and its library logs")
        check(proc.poll() is None, "the script keeps running while the editor runs")
        check(len(session_members(sid)) >= 4, f"script, unit, Xvfb and editor run: {session_members(sid)}")
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=30)
    finally:
        if proc.poll() is None:
            os.killpg(sid, signal.SIGKILL)
            proc.wait()
    check(proc.returncode == 143, f"run.sh ends with the signal's status 143, not {proc.returncode}")
    # Whatever it started has ended with it.
    for _ in range(50):
        if not session_members(sid):
            break
        time.sleep(0.1)
    left = session_members(sid)
    check(not left, f"no process of the run is left: {left}")
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    leftovers = os.listdir(env["XDG_RUNTIME_DIR"]) + os.listdir(env["TMPDIR"])
    check(not leftovers, f"no temporary folder is left: {leftovers}")


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def run_stops_the_build_on_sigterm(home):
    """A plain kill while the script builds ends the build: cmake, ninja and
    the compilers, not only the script."""
    env = private_env(home)
    del env["VN_SKIP_BUILD"]
    env["VN_BUILD_DIR"] = os.path.join(home, "build")
    proc = subprocess.Popen([os.path.join(SOURCE, "scripts", "run.sh")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    sid = proc.pid
    compilers = {"cc1plus", "cc1", "c++", "g++", "gcc", "cc", "ccache", "ninja", "make", "gmake", "ld", "collect2"}
    busy = []
    try:
        end = time.monotonic() + 90
        while time.monotonic() < end and proc.poll() is None:
            busy = [p for p in session_members(sid) if process_name(p) in compilers]
            if busy:
                break
            time.sleep(0.05)
        check(bool(busy), "the build starts a compiler or ninja within 90 s")
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            check(False, "run.sh ends within 30 s of a SIGTERM during the build")
    finally:
        if proc.poll() is None:
            os.killpg(sid, signal.SIGKILL)
            proc.wait()
    check(proc.returncode == 143, f"run.sh ends with the signal's status 143, not {proc.returncode}")
    for _ in range(100):
        if not session_members(sid):
            break
        time.sleep(0.1)
    left = session_members(sid)
    check(not left, "no process of the build is left: " + ", ".join(f"{p} {process_name(p)}" for p in left))
    # The build's processes may have left their own sessions; end them all the same.
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


CASES = {f.__name__: f for f in (help_and_version, wrong_arguments, run_refuses_a_wrong_variant,
                                 run_stops_everything_on_sigterm, run_stops_the_build_on_sigterm)}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        sys.exit("usage: scripts_test.py " + "|".join(CASES))
    with tempfile.TemporaryDirectory(prefix="kx264-scripts-test.") as home:
        CASES[sys.argv[1]](home)
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("passed")
