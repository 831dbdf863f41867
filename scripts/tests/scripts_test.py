#!/usr/bin/env python3
"""The scripts and programs as a newcomer first runs them.

  scripts_test.py CASE     CASE: one of CASES at the end of this file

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

SCRIPTS = ["scripts/build.sh", "scripts/fuzz.sh", "scripts/run.sh", "scripts/sanitize.sh", "scripts/setup.sh",
           "scripts/test.sh", "tools/docs_images.sh"]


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
        path = os.path.join(SOURCE, script)
        name = os.path.basename(script)
        r = run([path, "--help"], env)
        check(r.returncode == 0, f"{script} --help exits {r.returncode}: {r.stderr}")
        check(script in r.stdout, f"{script} --help shows how it is called: {r.stdout}")
        r = run([path, "--version"], env)
        check(r.returncode == 0 and r.stdout == f"{name} (kx264 project) 1.0.3\n",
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
    # No display at all: what is missing is said, in one line of the editor's
    # own, not Qt's lines and advice to reinstall.
    r = run([kx264], env)
    check(r.returncode == 1, f"kx264 without a display exits 1, not {r.returncode}")
    check("no display" in r.stderr and "scripts/run.sh" in r.stderr and "xvfb-run" in r.stderr,
          f"kx264 without a display says that one is needed and how to get one: {r.stderr!r}")
    check(r.stderr.count("\n") == 1 and r.stderr.startswith("kx264: "),
          f"kx264 without a display says so in one line of its own: {r.stderr!r}")
    check("Reinstalling" not in r.stderr, f"no advice to reinstall: {r.stderr!r}")
    # A platform Qt does not have is named, display or not; no display is blamed.
    for display in (None, ":0"):
        platform_env = dict(env)
        if display:
            platform_env["DISPLAY"] = display
        for args, extra in ((["-platform", "nosuch"], {}), ([], {"QT_QPA_PLATFORM": "nosuch"})):
            r = run([kx264] + args, {**platform_env, **extra})
            what = f"kx264 {args} {extra} DISPLAY={display}"
            check(r.returncode == 1, f"{what} exits 1, not {r.returncode}")
            check(r.stderr.count("\n") == 1 and r.stderr.startswith("kx264: ") and '"nosuch"' in r.stderr
                  and "offscreen" in r.stderr and "DISPLAY" not in r.stderr and "no display" not in r.stderr,
                  f"{what} names the platform, and those Qt has, in one line: {r.stderr!r}")

    unit = os.path.join(BIN, "vn-virtual-unit")
    for args, named in ((["--socket", os.path.join(home, "x.sock"), "--bogus"], "unknown option '--bogus'"),
                        (["--socket", os.path.join(home, "x.sock"), "stray"], "unexpected argument 'stray'"),
                        (["--variant", "Stomp"], "--socket")):
        r = run([unit] + args, env)
        check(r.returncode == 2, f"vn-virtual-unit {args} exits 2, not {r.returncode}")
        check(r.stderr.count("\n") == 1 and named in r.stderr and "vn-virtual-unit --help" in r.stderr,
              f"vn-virtual-unit {args}: one line naming {named} and pointing to --help: {r.stderr!r}")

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


# Stand-ins for every program the scripts hand work to: each notes its name,
# its arguments and the private runtime folder it was given, and succeeds
# (dpkg-query says every package is installed).
WORKERS = ("cmake", "ctest", "ninja", "dpkg-query", "apt-get", "sudo", "clang", "clang++", "Xvfb", "xauth")


def with_stand_ins(home):
    env = private_env(home)
    del env["VN_SKIP_BUILD"]
    fake = os.path.join(home, "fake-bin")
    os.makedirs(fake)
    for name in WORKERS:
        with open(os.path.join(fake, name), "w") as f:
            f.write("#!/bin/sh\n"
                    f"printf '%s\\n' \"$(basename \"$0\") $*|${{XDG_RUNTIME_DIR:-}}|"
                    "$(stat -c '%a %u' \"${XDG_RUNTIME_DIR:-/nonexistent}\" 2>/dev/null)\" "
                    f">> '{home}/calls'\n"
                    "[ \"$(basename \"$0\")\" = dpkg-query ] && printf 'install ok installed'\n"
                    "exit 0\n")
        os.chmod(os.path.join(fake, name), 0o755)
    env["PATH"] = fake + os.pathsep + env["PATH"]
    env["VN_BUILD_DIR"] = os.path.join(home, "build")
    env["VN_SANITIZE_BUILD_ROOT"] = os.path.join(home, "sanitize")
    env["VN_FUZZ_BUILD"] = os.path.join(home, "fuzz")
    return env


def calls(home):
    try:
        with open(os.path.join(home, "calls")) as f:
            return [line.rstrip("\n").split("|") for line in f]
    except FileNotFoundError:
        return []


def refuse_before_any_work(home):
    """Every script refuses what it does not know, a variant name too, in one
    line pointing to its --help, with status 2, before it installs, configures,
    builds or tests anything."""
    cases = (
        ("scripts/test.sh", ["--bogus"], "'--bogus'"),
        ("scripts/test.sh", ["-R"], "-R"),
        ("scripts/test.sh", ["Preset"], "'Preset'"),
        ("scripts/test.sh", ["-j", "0"], "-j"),
        ("scripts/test.sh", ["--repeat", "forever"], "--repeat"),
        ("scripts/test.sh", ["-R", "Preset", "--schedule-random"], "'--schedule-random'"),
        ("scripts/build.sh", ["--bogus"], "'--bogus'"),
        ("scripts/build.sh", ["--target"], "--target"),
        ("scripts/build.sh", ["kx264"], "'kx264'"),
        ("scripts/build.sh", ["-j", "many"], "-j"),
        ("scripts/build.sh", ["--target", "kx264", "--config", "Debug"], "'--config'"),
        ("scripts/sanitize.sh", ["asan", "--bogus"], "'--bogus'"),
        ("scripts/sanitize.sh", ["msan"], "'msan'"),
        ("scripts/run.sh", ["--bogus"], "'--bogus'"),
        ("scripts/run.sh", ["--variant", "Nope"], 'unknown variant "Nope"'),
        ("scripts/run.sh", ["--variant=Stomp2"], 'unknown variant "Stomp2"'),
        ("scripts/run.sh", ["--real-midi", "--variant"], "--variant needs a value"),
        ("scripts/run.sh", ["Stomp"], "'Stomp'"),
        ("scripts/fuzz.sh", ["--bogus"], "'--bogus'"),
        ("scripts/fuzz.sh", ["receive", "-t", "20", "nosuch"], "unknown target 'nosuch'"),
        ("scripts/setup.sh", ["--bogus"], "--bogus"),
        ("tools/docs_images.sh", ["--bogus"], "'--bogus'"),
        ("tools/docs_images.sh", ["--version", "x"], None),
    )
    for script, args, named in cases:
        case_home = tempfile.mkdtemp(dir=home)
        env = with_stand_ins(case_home)
        r = run([os.path.join(SOURCE, script)] + args, env, timeout=60)
        what = f"{script} {' '.join(args)}"
        if named is None:
            # --version answers before it looks at the rest.
            check(r.returncode == 0, f"{what} answers its version: {r.returncode} {r.stderr!r}")
            continue
        check(r.returncode == 2, f"{what} exits 2, not {r.returncode}: {r.stderr!r}")
        check(r.stderr.count("\n") == 1 and named in r.stderr and f"{script} --help" in r.stderr,
              f"{what}: one line naming {named} and pointing to {script} --help: {r.stderr!r}")
        check(r.stdout == "", f"{what} prints nothing else: {r.stdout!r}")
        done = [c[0] for c in calls(case_home)]
        check(not done, f"{what} hands no work to anything: {done}")
        made = [p for p in ("build", "sanitize", "fuzz") if os.path.exists(os.path.join(case_home, p))]
        check(not made, f"{what} makes no build folder: {made}")
        left = os.listdir(env["TMPDIR"]) + os.listdir(env["XDG_RUNTIME_DIR"])
        check(not left, f"{what} leaves nothing behind: {left}")


def build_refuses_a_target_it_does_not_have(home):
    """A target name the configured build does not know is refused like an
    unknown option, before setup.sh or cmake is started; known ones build."""
    env = with_stand_ins(home)
    os.remove(os.path.join(home, "fake-bin", "ninja"))  # the real one answers for the build files
    env["VN_BUILD_DIR"] = BUILD
    for args, named in ((["--target", "nosuch"], "unknown target 'nosuch'"),
                        (["--target", "kx264", "nosuch2", "-j", "2"], "unknown target 'nosuch2'"),
                        (["-t", "native/all", "-t", "bin/nosuch"], "unknown target 'bin/nosuch'")):
        what = "build.sh " + " ".join(args)
        r = run([os.path.join(SOURCE, "scripts", "build.sh")] + args, env, timeout=60)
        check(r.returncode == 2, f"{what} exits 2, not {r.returncode}: {r.stderr!r}")
        check(r.stderr.count("\n") == 1 and named in r.stderr and "scripts/build.sh --help" in r.stderr,
              f"{what}: one line naming {named} and pointing to --help: {r.stderr!r}")
        check(not calls(home), f"{what} hands no work to anything: {calls(home)}")
    r = run([os.path.join(SOURCE, "scripts", "build.sh"), "--target", "kx264", "native/all", "clean"], env,
            timeout=60)
    builds = [c[0] for c in calls(home) if c[0].startswith("cmake --build")]
    check(r.returncode == 0 and builds == [f"cmake --build {BUILD} --target kx264 native/all clean"],
          f"known targets are built: {r.returncode} {r.stderr!r} {builds}")


def run_refuses_a_wrong_variant(home):
    """A wrong name costs no build: refused at once, with the accepted names."""
    env = with_stand_ins(home)
    r = run([os.path.join(SOURCE, "scripts", "run.sh"), "--variant", "Stomp2"], env, timeout=60)
    check(r.returncode == 2, f"run.sh with a wrong variant exits 2, not {r.returncode}")
    check('unknown variant "Stomp2"' in r.stderr, "the variant is named: " + r.stderr)
    check('Stage, Stomp or MIDI (or in full: "Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI")'
          in r.stderr, "the accepted names are shown: " + r.stderr)
    check("editor started" not in r.stderr, "no editor is started")
    check(not calls(home), f"nothing is built: {calls(home)}")
    left = os.listdir(env["XDG_RUNTIME_DIR"]) + os.listdir(env["TMPDIR"])
    check(not left, f"nothing is left behind: {left}")


def variant_names_agree(home):
    """The scripts' list of variants and the simulated unit's give the same
    verdict on every name: the short names and "Corvane II" with a short name,
    in any letter case, and nothing else (docs/running.md)."""
    env = private_env(home)
    names = (("Stage", True), ("stage", True), ("STOMP", True), ("midi", True), ("Midi", True),
             ("Corvane II Stage", True), ("corvane ii stomp", True), ("CORVANE II MIDI", True),
             ("Stomp2", False), ("", False), ("Corvane Stage", False), ("Corvane II  Stage", False),
             (" Stage", False), ("Stage ", False), ("II Stage", False), ("Corvane II", False),
             ("Corvane II MIDI x", False), ("Corvane II Stage/Stomp", False), ("Stag", False), ("*", False))
    unit = os.path.join(BIN, "vn-virtual-unit")
    common = os.path.join(SOURCE, "scripts", "common.sh")
    for name, accepted in names:
        # Without --socket the unit stops after judging the variant: a known
        # one leaves only the missing socket to complain of.
        r = run([unit, "--variant", name], env)
        unit_accepts = "unknown variant" not in r.stderr
        check(r.returncode == 2 and (unit_accepts == ("--socket" in r.stderr)),
              f"vn-virtual-unit --variant {name!r} judges the name: {r.stderr!r}")
        r = run(["bash", "-c", f'root="{SOURCE}"; . "{common}"; vn_variant_named "$1"', "-", name], env)
        script_accepts = r.returncode == 0
        check(unit_accepts == accepted, f"the unit {'accepts' if accepted else 'refuses'} {name!r}")
        check(script_accepts == accepted, f"the scripts {'accept' if accepted else 'refuse'} {name!r}")
        if accepted:
            short = next(s for s in ("Stage", "Stomp", "MIDI") if s.lower() in name.lower())
            check(r.stdout == f"Corvane II {short}\n", f"{name!r} is Corvane II {short}: {r.stdout!r}")
    # The help of both names the same list.
    r = run([unit, "--help"], env)
    script_help = run([os.path.join(SOURCE, "scripts", "run.sh"), "--help"], env).stdout
    listed = 'Stage, Stomp or MIDI (or in full: "Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI")'
    check(listed in script_help, f"run.sh --help lists the variants: {script_help}")
    with open(os.path.join(SOURCE, "docs", "running.md")) as f:
        doc = " ".join(f.read().split())
    check('`Stage` (the default), `Stomp` or `MIDI`, or the full names `"Corvane II Stage"`, '
          '`"Corvane II Stomp"`, `"Corvane II MIDI"`, in any letter case' in doc,
          "docs/running.md names the same variants")


def forwarded_arguments(home):
    """What test.sh and build.sh pass on, as their --help and docs/running.md say."""
    env = with_stand_ins(home)
    env["VN_SKIP_SANITIZERS"] = "1"
    os.makedirs(env["VN_BUILD_DIR"])
    ctest_args = ["-R", "Preset", "-E", "Slow", "-L", "unit", "-LE", "long", "-j", "3", "-j4",
                  "--repeat", "until-fail:2", "--timeout", "60", "-V", "-VV", "--output-on-failure",
                  "--stop-on-failure", "--rerun-failed", "-N"]
    r = run([os.path.join(SOURCE, "scripts", "test.sh")] + ctest_args, env, timeout=60)
    check(r.returncode == 0, f"test.sh with known ctest options runs: {r.returncode} {r.stderr!r}")
    ctest = [c[0] for c in calls(home) if c[0].startswith("ctest ")]
    check(len(ctest) == 1 and ctest[0].endswith(" " + " ".join(ctest_args)),
          f"ctest gets them as they were given: {ctest}")

    os.remove(os.path.join(home, "calls"))
    build_args = ["--target", "kx264", "vn-virtual-unit", "-t", "VNUSBTools", "-j", "2", "--parallel", "3",
                  "-j5", "--clean-first", "-v", "--verbose", "--", "-k", "0", "--anything"]
    r = run([os.path.join(SOURCE, "scripts", "build.sh")] + build_args, env, timeout=60)
    check(r.returncode == 0, f"build.sh with known options builds: {r.returncode} {r.stderr!r}")
    builds = [c[0] for c in calls(home) if c[0].startswith("cmake --build")]
    check(builds == [f"cmake --build {env['VN_BUILD_DIR']} " + " ".join(build_args)],
          f"cmake --build gets them as they were given: {builds}")

    with open(os.path.join(SOURCE, "docs", "running.md")) as f:
        doc = " ".join(f.read().split())
    check("leave that to" not in doc, "docs/running.md no longer leaves unknown options to cmake and ctest")
    for option in ("-R", "-E", "-L", "-LE", "-j", "--repeat", "--timeout", "--output-on-failure", "-V",
                   "--target", "--clean-first", "--"):
        check(f"`{option}" in doc or f" {option} " in doc or f" {option}," in doc,
              f"docs/running.md names {option}")


def private_runtime_folder(home):
    """Without XDG_RUNTIME_DIR, what the scripts start gets a private one
    (mode 0700, this user's), gone when the script ends."""
    env = with_stand_ins(home)
    del env["XDG_RUNTIME_DIR"]
    env["VN_SKIP_SANITIZERS"] = "1"
    os.makedirs(env["VN_BUILD_DIR"])
    for script in ("scripts/test.sh", "scripts/build.sh", "scripts/sanitize.sh"):
        if os.path.exists(os.path.join(home, "calls")):
            os.remove(os.path.join(home, "calls"))
        r = run([os.path.join(SOURCE, script)], env, timeout=60)
        check(r.returncode == 0, f"{script} runs with stand-ins: {r.returncode} {r.stderr!r}")
        seen = [c for c in calls(home) if c[0].split()[0] in ("cmake", "ctest")]
        check(bool(seen), f"{script} ran cmake or ctest")
        for what, runtime, mode in seen:
            check(runtime.startswith(env["TMPDIR"] + "/") and mode == f"700 {os.getuid()}",
                  f"{script}: {what.split()[0]} runs with a private runtime folder: {runtime!r} {mode!r}")
        check(len({c[1] for c in seen}) == 1, f"{script}: one folder for the whole run: {seen}")
        left = os.listdir(env["TMPDIR"])
        check(not left, f"{script} removes it at the end: {left}")


SKIP = 77


def doc_text():
    with open(os.path.join(SOURCE, "docs", "running.md")) as f:
        return " ".join(f.read().split())


def startup_bench_says_its_verdict(home):
    """ui_startup_chain_bench ends with a verdict that agrees with the figures
    it printed, exits 1 when it missed a goal, and docs/running.md states the
    goals it judges by. Only the agreement is checked, never the timing."""
    bench = os.path.join(BIN, "ui_startup_chain_bench")
    if not os.path.exists(bench):
        print(f"skipped: {bench} is not built (VN_BUILD_BENCHMARKS=OFF)")
        sys.exit(SKIP)
    env = private_env(home)
    r = run([bench], env, timeout=90)
    gap = re.search(r"longest UI-thread gap during the chain ([\d.]+) ms \(goal <= ([\d.]+);", r.stdout)
    ratio = re.search(r"ratio ([\d.]+) \(goal <= ([\d.]+)\)", r.stdout)
    check(gap is not None and ratio is not None, f"the bench prints its figures and goals: {r.stdout!r}")
    if gap is None or ratio is None:
        return
    met = float(gap.group(1)) <= float(gap.group(2)) and float(ratio.group(1)) <= float(ratio.group(2))
    last = r.stdout.rstrip("\n").splitlines()[-1]
    if met:
        check(last == "goals met" and r.returncode == 0,
              f"figures within the goals: 'goals met' and status 0, not {last!r} and {r.returncode}")
    else:
        check(last.startswith("goal missed") and r.returncode == 1,
              f"a goal missed: says so and exits 1, not {last!r} and {r.returncode}")
    check("goals met" not in r.stdout or "goal missed" not in r.stdout, f"one verdict: {r.stdout!r}")
    doc = doc_text()
    bullet = doc[doc.find("`ui_startup_chain_bench`"):]
    bullet = bullet[:bullet.find("- `update_wav_bench")]
    check(f"at most {ratio.group(2)} times" in bullet and f"above {float(gap.group(2)):.0f} ms" in bullet,
          f"docs/running.md states the goals the bench judges by ({ratio.group(2)}, {gap.group(2)} ms): {bullet}")
    check("status 1" in bullet, "docs/running.md says that a missed goal fails the bench")


def ninja_counts(build, targets):
    r = subprocess.run(["ninja", "-C", build, "-t", "commands"] + targets, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, check=True)
    lines = r.stdout.splitlines()
    return len(lines), sum(1 for line in lines if re.search(r" -o \S+\.o -c ", line))


def docs_step_counts(home):
    """The step counts docs/running.md gives for a first build are those of
    this tree, configured as scripts/build.sh configures it."""
    cache = {}
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"([A-Za-z_0-9]+):[A-Z]+=(.*)", line)
            if m:
                cache[m.group(1)] = m.group(2)
    as_build_sh = (cache.get("CMAKE_GENERATOR") == "Ninja" and cache.get("CMAKE_BUILD_TYPE") == "RelWithDebInfo"
                   and cache.get("VN_BUILD_APP", "ON") == "ON" and cache.get("VN_BUILD_BENCHMARKS", "ON") == "ON"
                   and cache.get("VN_FUZZ", "OFF") in ("OFF", "") and not cache.get("VN_SANITIZE", ""))
    if not as_build_sh or shutil.which("ninja") is None:
        print(f"skipped: {BUILD} is not configured as scripts/build.sh configures it")
        sys.exit(SKIP)
    doc = doc_text()
    run_sh = re.search(r"The first `scripts/run.sh` builds only the editor, the library and the simulated unit: "
                       r"([\d,]+) ninja steps \(([\d,]+) of them compile a file", doc)
    everything = re.search(r"build everything, the tests, benchmarks and fuzz replays included: "
                           r"([\d,]+) steps \(([\d,]+) compiles\)", doc)
    check(run_sh is not None and everything is not None, "docs/running.md gives both counts")
    if run_sh is None or everything is None:
        return
    number = lambda text: int(text.replace(",", ""))
    steps, compiles = ninja_counts(BUILD, [])
    check((number(everything.group(1)), number(everything.group(2))) == (steps, compiles),
          f"everything: the docs say {everything.group(1)} steps ({everything.group(2)} compiles), "
          f"ninja counts {steps} ({compiles})")
    steps, compiles = ninja_counts(BUILD, ["kx264", "VNUSBTools", "vn-virtual-unit"])
    check((number(run_sh.group(1)), number(run_sh.group(2))) == (steps, compiles),
          f"run.sh's targets: the docs say {run_sh.group(1)} steps ({run_sh.group(2)} compiles), "
          f"ninja counts {steps} ({compiles})")
    # run.sh builds just those.
    with open(os.path.join(SOURCE, "scripts", "run.sh")) as f:
        check('build.sh" --target kx264 VNUSBTools vn-virtual-unit &' in f.read(), "run.sh builds those targets")


def link_bench_rows_as_documented(home):
    """link_edit_latency_bench prints, for one pump alone, the rows the docs name."""
    bench = os.path.join(BIN, "link_edit_latency_bench")
    if not os.path.exists(bench):
        print(f"skipped: {bench} is not built (VN_BUILD_BENCHMARKS=OFF)")
        sys.exit(SKIP)
    doc = doc_text()
    for pump, rows in (("eager", ["eager (project)", "eager: sendMessage call"]),
                       ("timer", ["timer-only (reference)"])):
        # The fewest edits it takes; each waits 110 to 210 ms for the one before.
        r = run([bench, "10", pump], private_env(home), timeout=60)
        check(r.returncode == 0, f"link_edit_latency_bench 10 {pump}: {r.returncode} {r.stderr!r}")
        printed = [m.group(1) for m in (re.fullmatch(r"(.*?)\s+\d+\s+[\d.]+\s+[\d.]+\s+[\d.]+", line)
                                        for line in r.stdout.splitlines()) if m]
        check(printed == rows, f"{pump} alone prints the rows {rows}: {r.stdout!r}")
        check("ratio" not in r.stdout, f"{pump} alone prints no ratio: {r.stdout!r}")
    check("prints only its row" not in doc, "docs/running.md does not promise a single row")
    check("`eager: sendMessage call`" in doc, "docs/running.md names the send call's row")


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
    # As in a root shell: no XDG_RUNTIME_DIR, which the script then makes for
    # itself and the editor (Qt says nothing of it) and removes at the end.
    del env["XDG_RUNTIME_DIR"]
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
        text += read_lines_until(proc, r"^$^", 5)
    finally:
        if proc.poll() is None:
            os.killpg(sid, signal.SIGKILL)
            proc.wait()
    check(proc.returncode == 143, f"run.sh ends with the signal's status 143, not {proc.returncode}")
    check("XDG_RUNTIME_DIR" not in text, f"nothing is said of a missing XDG_RUNTIME_DIR: {text}")
    # Whatever it started has ended with it.
    for _ in range(50):
        if not session_members(sid):
            break
        time.sleep(0.1)
    left = session_members(sid)
    check(not left, f"no process of the run is left: {left}")
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    leftovers = os.listdir(env["TMPDIR"])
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



# Every benchmark program, with arguments it must refuse as stray or wrong
# (what the refusal names), and whether it is a Google Benchmark program.
BENCHES = {
    "link_edit_latency_bench": ([(["10", "eager", "extra"], "'extra'"), (["9"], "'9'"), (["10", "both"], "'both'")],
                                False),
    "ui_idle_cost_bench": ([(["8", "20", "extra"], "'extra'"), (["soon"], "'soon'")], False),
    "ui_startup_chain_bench": ([(["extra"], "'extra'")], False),
    "ui_page_switch_bench": ([(["extra"], "'extra'"), (["--rounds", "9"], "'9'"), (["--shots"], "--shots")], False),
    "ui_frame_latency_bench": ([(["extra"], "'extra'"), (["--load", "65"], "'65'")], False),
    "update_wav_bench": ([(["3", "extra"], "'extra'"), (["0"], "'0'")], False),
    "native_log_bench": ([(["3", "on", "extra"], "'extra'"), (["3", "both"], "'both'")], False),
    "ir_import_bench": ([(["extra"], "'extra'")], False),
    "preset_list_bench": ([(["extra"], "'extra'")], False),
    "download_memory_bench": ([(["3", "body", "check", "extra"], "'extra'"), (["3", "forever"], "'forever'")],
                              False),
    "eq_curve_bench": ([(["extra"], "'extra'"), (["--benchmark_nosuch=1"], "'--benchmark_nosuch=1'")], True),
    "knob_drag_bench": ([(["extra"], "'extra'")], True),
    "editor_page_bench": ([(["extra"], "'extra'")], True),
    "catalogue_load_bench": ([(["extra"], "'extra'")], True),
    "native_framing_bench": ([(["extra"], "'extra'")], True),
    "chain_bench": ([(["extra"], "'extra'")], True),
    "node_panel_bench": ([(["extra"], "'extra'")], True),
    "patch_settings_bench": ([(["extra"], "'extra'")], True),
}


def built_benches():
    """The benchmark programs this build has (VN_BENCHES, from CMake), checked
    against the table above: a bench added without an entry fails here."""
    built = sorted(b for b in os.environ.get("VN_BENCHES", "").split(",") if b)
    check(built == sorted(BENCHES), f"every bench built has an entry in BENCHES and back: {built}")
    missing = [b for b in built if not os.path.exists(os.path.join(BIN, b))]
    check(not missing, f"the benches are built: {missing} missing")
    return [b for b in built if b in BENCHES and b not in missing]


def bench_env(home):
    env = private_env(home)
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def benches_answer_help_and_refuse_the_rest(home):
    """Every bench answers --help and --version, and refuses an unknown option,
    a stray argument or a wrong value in one line that points to its --help,
    with status 2, before it does anything (as the scripts do)."""
    for bench in built_benches():
        wrong, google = BENCHES[bench]
        path = os.path.join(BIN, bench)
        case_home = tempfile.mkdtemp(dir=home)
        env = bench_env(case_home)
        r = run([path, "--help"], env)
        check(r.returncode == 0 and r.stdout.startswith(f"usage: {bench}") and "--help" in r.stdout,
              f"{bench} --help answers: {r.returncode} {r.stdout[:200]!r} {r.stderr!r}")
        if google:
            check("--benchmark_filter" in r.stdout, f"{bench} --help lists Google Benchmark's options: {r.stdout!r}")
        r = run([path, "--version"], env)
        check(r.returncode == 0 and r.stdout == f"{bench} (kx264 project) 1.0.3\n",
              f"{bench} --version: {r.returncode} {r.stdout!r}")
        for args, named in [(["--bogus"], "'--bogus'")] + wrong:
            what = f"{bench} {' '.join(args)}"
            r = run([path] + args, env)
            check(r.returncode == 2, f"{what} exits 2, not {r.returncode}: {r.stderr!r}")
            check(r.stderr.count("\n") == 1 and named in r.stderr and f"see {bench} --help" in r.stderr,
                  f"{what}: one line naming {named} and pointing to {bench} --help: {r.stderr!r}")
            check(r.stdout == "", f"{what} prints nothing else: {r.stdout!r}")
            left = [p for key in ("TMPDIR", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME")
                    for p in os.listdir(env[key])]
            check(not left, f"{what} makes nothing: {left}")
    # A --shots folder that is missing is made; one that cannot be is refused.
    bench = os.path.join(BIN, "ui_page_switch_bench")
    if os.path.exists(bench):
        env = bench_env(tempfile.mkdtemp(dir=home))
        blocker = os.path.join(home, "a-file")
        open(blocker, "w").close()
        r = run([bench, "--shots", os.path.join(blocker, "shots")], env)
        check(r.returncode == 2 and r.stderr.count("\n") == 1 and "--shots" in r.stderr,
              f"a --shots folder that cannot be made is refused: {r.returncode} {r.stderr!r}")
        shots = os.path.join(home, "new", "shots")
        r = run([bench, "--shots", shots, "--rounds", "9"], env)
        check(r.returncode == 2 and not os.path.exists(os.path.join(home, "new")),
              f"a refused command line makes no --shots folder: {r.returncode} {r.stderr!r}")
        proc = subprocess.Popen([bench, "--shots", shots], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if os.path.isdir(shots) or proc.poll() is not None:
                    break
                time.sleep(0.1)
            check(os.path.isdir(shots), "a missing --shots folder is made")
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=30)


def benches_leave_nothing_when_stopped(home):
    """A bench stopped by SIGTERM or SIGINT, at work, leaves nothing in its
    TMPDIR: neither its own scratch files, sockets and folders nor what Qt or
    the library made there for it (XDG_RUNTIME_DIR unset, as in a root shell)."""
    for i, bench in enumerate(built_benches()):
        sig = (signal.SIGTERM, signal.SIGINT)[i % 2]
        env = bench_env(tempfile.mkdtemp(dir=home))
        del env["XDG_RUNTIME_DIR"]
        tmp = env["TMPDIR"]
        # Arguments that keep the quick ones at work for long enough.
        longer = (["--benchmark_min_time=60", "--benchmark_repetitions=100000"] if BENCHES[bench][1]
                  else ["100000"] if bench == "native_log_bench" else [])
        proc = subprocess.Popen([os.path.join(BIN, bench)] + longer, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            # At work: something made in its scratch folder, or a few seconds gone.
            end = time.monotonic() + 4
            made = []
            while time.monotonic() < end and proc.poll() is None:
                made = [os.path.join(d, n) for d in os.listdir(tmp) for n in os.listdir(os.path.join(tmp, d))
                        if os.path.isdir(os.path.join(tmp, d))]
                if made:
                    time.sleep(0.3)
                    break
                time.sleep(0.05)
            running = proc.poll() is None
            check(running, f"{bench} is still at work when stopped (it ended with {proc.returncode})")
            proc.send_signal(sig)
            proc.wait(timeout=30)
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        if running:
            check(proc.returncode == -sig, f"{bench} ends by the signal {sig.name}, not {proc.returncode}")
        left = os.listdir(tmp)
        check(not left, f"{bench} stopped by {sig.name} leaves nothing in TMPDIR: {left} (it had made {made})")
        # Nothing it started goes on.
        for _ in range(50):
            if not session_members(proc.pid):
                break
            time.sleep(0.1)
        rest = session_members(proc.pid)
        check(not rest, f"{bench}: nothing it started goes on: {[process_name(p) for p in rest]}")
        for p in rest:
            os.kill(p, signal.SIGKILL)


def benchmarks_are_built_by_default(home):
    """The default build (scripts/build.sh, or cmake without options) builds
    the benchmarks, so their tests run in it."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        check(re.search(r'option\(VN_BUILD_BENCHMARKS "[^"]*" ON\)', f.read()) is not None,
              "CMakeLists.txt builds the benchmarks unless told otherwise")
    with open(os.path.join(SOURCE, "scripts", "build.sh")) as f:
        check("VN_BUILD_BENCHMARKS" not in f.read(), "scripts/build.sh does not turn them off")
    # The benches' own tests are registered exactly when they are built.
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        built = "VN_BUILD_BENCHMARKS:BOOL=OFF" not in f.read()
    with open(os.path.join(BUILD, "scripts", "tests", "CTestTestfile.cmake")) as f:
        registered = "benches_answer_help_and_refuse_the_rest" in f.read()
    check(registered == built, f"the benches' tests are registered ({registered}) as they are built ({built})")


def tmp_use_check_from_a_checkout_under_tmp(home):
    """tools/tmp_use_check.sh run from a checkout (and build) under /tmp: its
    tests still see both, its waits end, and it refuses what it does not know
    before running anything. Run in a mount namespace of its own, with an
    empty /tmp, and a stand-in ctest."""
    if os.getuid() != 0 or shutil.which("unshare") is None:
        print("skipped: needs root and unshare")
        sys.exit(SKIP)
    # The checkout's files, copied in once /tmp is the empty one; the test's own
    # folder (under /tmp too when TMPDIR is not set) is bound back in sight.
    checkout = "/tmp/kx264-checkout/co"
    stage = os.path.join(home, "stage")
    for sub in ("scripts", "tools", "build", "fake-bin"):
        os.makedirs(os.path.join(stage, sub))
    shutil.copy(os.path.join(SOURCE, "scripts", "common.sh"), os.path.join(stage, "scripts"))
    shutil.copy(os.path.join(SOURCE, "tools", "tmp_use_check.sh"), os.path.join(stage, "tools"))
    shutil.copy(os.path.join(SOURCE, "CMakeLists.txt"), stage)
    open(os.path.join(stage, "build", "CTestTestfile.cmake"), "w").close()
    with open(os.path.join(stage, "fake-bin", "ctest"), "w") as f:
        f.write("#!/bin/sh\n"
                f"echo \"ctest $*|$(pwd)|$TMPDIR\" >> {checkout}/calls\n"
                "[ -n \"${MAKE_IN_TMP:-}\" ] && touch /tmp/made-by-a-test\n"
                "echo '100% tests passed, 0 tests failed out of 1'\n")
    os.chmod(os.path.join(stage, "fake-bin", "ctest"), 0o755)
    inner = f"""
set -u
exec 9<'{home}'
mount -t tmpfs -o mode=1777 tmpcheck-test /tmp || exit 99
case '{home}' in /tmp/*) mkdir -p '{home}' && mount --no-canonicalize --bind /proc/self/fd/9 '{home}' || exit 98 ;; esac
exec 9<&-
mkdir -p {checkout} && cp -r '{stage}/.' {checkout}/ || exit 97
export PATH={checkout}/fake-bin:"$PATH"
run() {{
  timeout -k 5 60 {checkout}/tools/tmp_use_check.sh "$@" >{checkout}/out 2>{checkout}/err
  echo "$?" >{checkout}/rc
  cp {checkout}/out {checkout}/err {checkout}/rc '{home}/'
  [ ! -f {checkout}/calls ] || cp {checkout}/calls '{home}/'
}}
case "$1" in
  clean) run -R Link -j3 ;;
  dirty) MAKE_IN_TMP=1 run -R Link ;;
  *) shift; run "$@" ;;
esac
"""
    def case(*args):
        for name in ("out", "err", "rc", "calls"):
            if os.path.exists(os.path.join(home, name)):
                os.remove(os.path.join(home, name))
        env = private_env(home)
        del env["VN_BUILD_DIR"]
        r = run(["unshare", "--mount", "--propagation", "private", "bash", "-c", inner, "-"] + list(args), env,
                timeout=120)
        check(r.returncode == 0, f"the namespace for {args} is made: {r.returncode} {r.stderr!r}")
        read = lambda name: open(os.path.join(home, name)).read() if os.path.exists(os.path.join(home, name)) else ""
        return read("rc").strip(), read("out"), read("err"), [c.split("|") for c in read("calls").splitlines()]

    rc, out, err, ran = case("clean")
    check(rc == "0" and "tmp_use_check: nothing made in /tmp (ctest status 0)" in out,
          f"from a checkout under /tmp, a clean run ends well: {rc} {out!r} {err!r}")
    check(len(ran) == 1 and ran[0][0] == "ctest --output-on-failure -R Link -j3"
          and ran[0][1] == checkout + "/build" and ran[0][2].startswith("/") and not ran[0][2].startswith("/tmp/"),
          f"ctest runs in the build with the options given and a TMPDIR outside /tmp: {ran}")
    rc, out, err, ran = case("dirty")
    check(rc == "1" and "/tmp/made-by-a-test" in out, f"a name made in /tmp is listed: {rc} {out!r} {err!r}")
    for args, named in ((["--bogus"], "'--bogus'"), (["Link"], "'Link'"), (["-R"], "-R"), (["-j", "0"], "-j")):
        rc, out, err, ran = case("args", *args)
        check(rc == "2" and err.count("\n") == 1 and named in err and "tools/tmp_use_check.sh --help" in err,
              f"tmp_use_check.sh {args} is refused in one line: {rc} {err!r}")
        check(not ran and out == "", f"tmp_use_check.sh {args} runs nothing: {ran} {out!r}")


CASES = {f.__name__: f for f in (help_and_version, wrong_arguments, refuse_before_any_work,
                                 run_refuses_a_wrong_variant, build_refuses_a_target_it_does_not_have,
                                 variant_names_agree, forwarded_arguments,
                                 private_runtime_folder, startup_bench_says_its_verdict, docs_step_counts,
                                 link_bench_rows_as_documented, run_stops_everything_on_sigterm,
                                 run_stops_the_build_on_sigterm, benches_answer_help_and_refuse_the_rest,
                                 benches_leave_nothing_when_stopped, benchmarks_are_built_by_default,
                                 tmp_use_check_from_a_checkout_under_tmp)}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        sys.exit("usage: scripts_test.py " + "|".join(CASES))
    with tempfile.TemporaryDirectory(prefix="kx264-scripts-test.") as home:
        CASES[sys.argv[1]](home)
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("passed")
