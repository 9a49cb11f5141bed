"""Runs Kanrix.exe under Wine against stand-in sets on pseudo-terminals.

One Session holds a private Wine prefix, a persistent wineserver and an Xvfb
display for a whole test run. Wine's relay trace of each run is the record of
what the program really called: its boxes (text, caption, style) and the
timeline of its kernel calls. The stand-in's log is the record of what the set
saw on the line. Both are read back here in plain terms for the tests.

    python3 kanrix_rig.py demo [PORT CMD PARAM ...]

runs the program once against a stand-in set on COM1, closes every box it
shows and prints the boxes, what the set received and the exit code.

The programs are KANRIX_EXE and KANRIX_STANDIN, by default those in build/.
KANRIX_E2E_KEEP=1 keeps the session's folder (traces, logs, prefix).
"""

import atexit
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

CAPTION = "Kanrix"
ANSWER_CAPTION = "AQUOSからの応答"
# MessageBoxA styles: MB_SETFOREGROUND with the icon of the box's kind.
FOREGROUND = 0x00010000
INFORMATION = FOREGROUND | 0x40
WARNING = FOREGROUND | 0x30

# The COM names the tests use. The set's port is a symlink that each stand-in
# re-points. The broken port names a path that does not exist: Wine opens it
# and then cannot read its settings. The absent port lies above the 256 ports
# that Wine maps, so it can never reach a device and never opens.
SET_PORT = "COM1"
BROKEN_PORT = "COM2"
ABSENT_PORT = "COM300"

# What the program says, as the user reads it.
TOO_FEW_ARGUMENTS = "引数の数が不足しています。"
NOT_CONNECTED = "AQUOSに接続出来ませんでした。"
REFUSED = "コマンドが無効か、あるいは実行に失敗しました。"
COMMAND_TOO_LONG = "コマンドが長すぎます: "
PARAMETER_TOO_LONG = "パラメータが長すぎます: "
GET_SETTINGS_FAILED = "COMポートの設定取得に失敗しました。"
STATUS_FAILED = "COMポートの状態取得に失敗しました。"
SEND_FAILED = "リクエストの送信に失敗しました。"

# The calls of the program that the relay trace records.
TRACED = [
    "user32.MessageBoxA", "user32.LoadStringA",
    "kernel32.CreateMutexA", "kernel32.WaitForSingleObject", "kernel32.ReleaseMutex",
    "kernel32.CreateFileA", "kernel32.GetCommState", "kernel32.SetCommState",
    "kernel32.SetCommTimeouts", "kernel32.PurgeComm", "kernel32.WriteFile",
    "kernel32.FlushFileBuffers", "kernel32.ClearCommError", "kernel32.ReadFile",
    "kernel32.CloseHandle", "kernel32.Sleep",
]


class RigError(Exception):
    """The rig could not do what a test asked (not a finding about the program)."""


def _die_with_parent():
    # A rig killed outright must not leave Xvfb, wineserver or sets behind.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def now_ms():
    """Now on CLOCK_MONOTONIC, the clock of the stand-in's log."""
    return int(time.monotonic() * 1000)


def wait_for(condition, timeout, what, step=0.05):
    """The first true value of condition(); RigError after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RigError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


# --- Wine's relay trace -----------------------------------------------------

_LINE = re.compile(r"^(\d+)\.(\d{3}):([0-9a-f]+):(.*)$")
_CALL = re.compile(r"^Call (\w+)\.(\w+)\((.*)\) ret=[0-9a-f]+$")
_RET = re.compile(r"^Ret  (\w+)\.(\w+)\(\) retval=([0-9a-f]+) ret=[0-9a-f]+$")
_QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"(\.\.\.)?')
_ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "\\": b"\\", '"': b'"'}


def unescape(text):
    """The bytes of a string as Wine's trace escapes it (\\xNN, \\r, ...)."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode("latin-1")
            i += 1
        elif text[i + 1] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out += _ESCAPES[text[i + 1]]
            i += 2
    return bytes(out)


def _split_arguments(text):
    parts, quoted, start, i = [], False, 0, 0
    while i < len(text):
        c = text[i]
        if c == "\\" and quoted:
            i += 1
        elif c == '"':
            quoted = not quoted
        elif c == "," and not quoted:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    parts.append(text[start:])
    return parts if text else []


@dataclass
class Call:
    """One traced call of the program's main thread, in Wine's clock (ms)."""
    name: str
    args: list
    start: int
    end: int = None
    retval: int = None

    def number(self, i):
        return int(self.args[i].split()[0], 16)

    def string(self, i):
        """The bytes of string argument i and whether the trace cut it short."""
        match = _QUOTED.search(self.args[i])
        return unescape(match.group(1)), match.group(2) is not None


@dataclass
class Box:
    """A message box as the program asked for it."""
    text: str
    caption: str
    style: int
    owner: int
    cut: bool  # the trace gave only the start of the text
    raw: bytes  # the text as the program passed it (code page 932)


def read_timeline(trace_path):
    """The traced calls of the main thread: the thread that attached the
    first DLL, since other Wine processes may write to the same trace."""
    main, calls, open_calls = None, [], []
    with open(trace_path, encoding="latin-1") as trace:
        for line in trace:
            match = _LINE.match(line.rstrip("\n"))
            if not match:
                continue
            ms = int(match.group(1)) * 1000 + int(match.group(2))
            thread, rest = match.group(3), match.group(4)
            if main is None and rest.startswith("Call PE DLL") and "PROCESS_ATTACH" in rest:
                main = thread
            if thread != main:
                continue
            call = _CALL.match(rest)
            if call:
                calls.append(Call(call.group(2), _split_arguments(call.group(3)), ms))
                open_calls.append(calls[-1])
                continue
            ret = _RET.match(rest)
            if ret and open_calls and open_calls[-1].name == ret.group(2):
                done = open_calls.pop()
                done.end, done.retval = ms, int(ret.group(3), 16)
    return calls


def box_of(call):
    raw, cut = call.string(1)
    caption, _ = call.string(2)
    return Box(raw.decode("cp932", errors="replace"), caption.decode("cp932"), call.number(3),
               call.number(0), cut, raw)


# --- The stand-in set -------------------------------------------------------

@dataclass
class Event:
    """One line of the stand-in's log: CLOCK_MONOTONIC ms, kind, its bytes or text."""
    ms: int
    kind: str  # rx, tx, line, hangup, bad
    data: bytes = b""
    text: str = ""


class StandIn:
    """One stand-in set, reached through the symlink that a COM name maps to."""

    def __init__(self, program, link, log, options):
        self.link, self.log, self.slave = link, log, None
        self.process = subprocess.Popen([program, "--link", str(link), "--log", str(log), *options],
                                        stdout=subprocess.PIPE, preexec_fn=_die_with_parent)
        # The terminal's path is printed once the link is in place.
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else b""
        self.process.stdout.close()
        if not line.startswith(b"/dev/"):
            self.stop()
            raise RigError(f"the stand-in did not start (options {options})")
        self.slave = line.decode().strip()

    def events(self, *kinds):
        """The log so far; with kinds, only events of those kinds."""
        events = []
        if not self.log.exists():
            return events
        for line in self.log.read_text(encoding="latin-1").splitlines():
            ms, kind, *rest = line.split(" ", 2)
            rest = rest[0] if rest else ""
            if kind in ("rx", "tx", "bad"):
                events.append(Event(int(ms), kind, bytes.fromhex(rest.split(" ", 1)[0])))
            else:
                events.append(Event(int(ms), kind, text=rest))
        return [e for e in events if e.kind in kinds] if kinds else events

    def requests(self):
        """Every request frame received, in order."""
        return [e.data for e in self.events("rx")]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # A stale link could later point at somebody else's terminal.
        if self.link.is_symlink() and os.readlink(self.link) == self.slave:
            self.link.unlink()


# --- One run of the program -------------------------------------------------

class Run:
    """Kanrix.exe started under Wine; never waited for without a time-out."""

    def __init__(self, session, args, trace):
        self.session, self.args, self.trace = session, list(args), trace
        self._pressed = 0  # boxes closed so far
        with open(trace, "wb") as stderr:
            self.process = subprocess.Popen(["wine", str(session.exe), *self.args], env=session.traced_env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                                            start_new_session=True, preexec_fn=_die_with_parent)

    def timeline(self):
        return read_timeline(self.trace)

    def box_calls(self):
        return [c for c in self.timeline() if c.name == "MessageBoxA"]

    def boxes(self):
        """Every box asked for so far, in order."""
        return [box_of(c) for c in self.box_calls()]

    def wait_box(self, timeout=15):
        """The next box not yet closed by press_ok, once the program asked for it."""
        index = self._pressed

        def asked():
            calls = self.box_calls()
            return calls[index] if len(calls) > index else None

        return box_of(wait_for(asked, timeout, f"box {index + 1} of {self.args}"))

    def press_ok(self, box, timeout=15):
        """Clicks OK in the open box with this caption until it is closed."""
        index = self._pressed
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.box_calls()[index].end is not None:
                self._pressed += 1
                return
            windows = self.session.windows(box.caption, self.process.pid)
            if windows:
                self.session.click_ok(windows[0])
            time.sleep(0.2)
        raise RigError(f"box {box.caption!r} of {self.args} did not close")

    def poll(self):
        return self.process.poll()

    def wait(self, timeout=15):
        """The exit code; a run still going after `timeout` is killed."""
        try:
            wait_for(lambda: self.poll() is not None, timeout, f"the exit of {self.args}", 0.02)
        except RigError:
            self.kill()
            raise
        return self.process.returncode

    def close_next_box(self, on_box=None):
        """Closes the next box if the program shows one; whether it did."""
        calls = self.box_calls()
        if len(calls) <= self._pressed:
            return False
        box = box_of(calls[self._pressed])
        if on_box:
            on_box(box)
        self.press_ok(box)
        return True

    def finish(self, timeout=30, on_box=None):
        """Closes every box as it appears; returns the exit code."""
        return finish_all([self], timeout, on_box)[0]

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def finish_all(runs, timeout=60, on_box=None):
    """Closes every box of these runs as it appears; returns their exit codes.
    Runs still going after `timeout` are killed."""
    deadline = time.monotonic() + timeout
    while any(run.poll() is None for run in runs):
        if time.monotonic() > deadline:
            for run in runs:
                run.kill()
            raise RigError(f"runs still going after {timeout} s")
        for run in runs:
            run.close_next_box(on_box)
        time.sleep(0.05)
    return [run.process.returncode for run in runs]


# --- The session ------------------------------------------------------------

class Session:
    """A private Wine prefix with the COM names mapped, a persistent wineserver
    and an Xvfb display; everything it started goes when it is closed."""

    _shared = None

    def __init__(self, exe, standin):
        self.exe, self.standin = Path(exe).resolve(), Path(standin).resolve()
        for path in (self.exe, self.standin):
            if not path.is_file():
                raise RigError(f"{path} is missing: build first")
        self.dir = Path(tempfile.mkdtemp(prefix="kanrix-e2e-"))
        self.prefix, self.ports = self.dir / "prefix", self.dir / "ports"
        self.ports.mkdir()
        self._children, self._sets, self._runs, self._count = [], [], [], 0
        atexit.register(self.close)
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    @classmethod
    def from_environment(cls):
        return cls(os.environ.get("KANRIX_EXE", REPO / "build/win32/Kanrix.exe"),
                   os.environ.get("KANRIX_STANDIN", REPO / "build/standin/aquos-standin"))

    @classmethod
    def shared(cls):
        """The one session of this process, made on first use."""
        if cls._shared is None:
            # Killed by a time-out, the rig still cleans up on its way out.
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
            cls._shared = cls.from_environment()
        return cls._shared

    def _start(self):
        self.display = self._start_xvfb()
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEARCH="win32", DISPLAY=self.display,
                        LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8", WINEDEBUG="-all",
                        # No Mono or Gecko offers, no menu entries written under $HOME.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.traced_env = dict(self.env, WINEDEBUG="fixme-all,+timestamp,+relay")
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineboot", "-i"], env=self.env, check=True, timeout=120, **quiet)
        # A new prefix maps com1, com2 ... to the machine's /dev/ttyS*: map ours
        # before the program ever runs, then restart so Wine reads them.
        registry = self.dir / "rig.reg"
        registry.write_text(self._registry(), encoding="ascii")
        subprocess.run(["wine", "reg", "import", str(registry)], env=self.env, check=True, timeout=60, **quiet)
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, **quiet)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **quiet)
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env, preexec_fn=_die_with_parent, **quiet)
        self._children.append(server)
        # The first start launches Wine's services; later runs find them up.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, timeout=120, **quiet)
        self.check_ports()

    def _start_xvfb(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        os.close(write)
        self._children.append(xvfb)
        ready, _, _ = select.select([read], [], [], 30)
        number = os.read(read, 32).decode().strip() if ready else ""
        os.close(read)
        if not number.isdigit():
            raise RigError("Xvfb did not start")
        return ":" + number

    def _mapping(self):
        """Where each COM name of the tests must lead; None: nowhere."""
        return {SET_PORT: str(self.ports / SET_PORT), BROKEN_PORT: str(self.ports / "missing"), ABSENT_PORT: None}

    def _registry(self):
        lines = ["REGEDIT4", "", r"[HKEY_LOCAL_MACHINE\Software\Wine\Ports]"]
        lines += [f'"{name}"="{path}"' for name, path in self._mapping().items() if path]
        lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Debug]",
                  f'"RelayInclude"="{";".join(TRACED)}"', '"RelayFromInclude"="kanrix"',
                  # A crash must end the run, not wait in a dialog.
                  "", r"[HKEY_CURRENT_USER\Software\Wine\WineDbg]", '"ShowCrashDialog"=dword:00000000',
                  # Managed windows ignore input for about 2 s while Wine waits for
                  # a window manager that Xvfb does not have.
                  "", r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]", '"Managed"="N"', ""]
        return "\r\n".join(lines)

    def device_of(self, port):
        """Where the prefix sends a port name (COM3, \\\\.\\COM3, ...); None if nowhere."""
        match = re.match(r"^(?:\\\\\.\\)?COM(\d+)", port, re.IGNORECASE)
        link = self.prefix / "dosdevices" / f"com{int(match.group(1))}" if match else None
        return os.readlink(link) if link and os.path.islink(link) else None

    def check_ports(self, names=(SET_PORT, BROKEN_PORT, ABSENT_PORT)):
        """Refuses to go on if a COM name could reach a real serial device."""
        expected = self._mapping()
        for name in names:
            device = self.device_of(name)
            real = os.path.realpath(device) if device else ""
            if real.startswith("/dev/") and not real.startswith("/dev/pts/"):
                raise RigError(f"{name} leads to the real device {real}: refusing to run")
            if name in expected and device != expected[name]:
                raise RigError(f"{name} maps to {device}, not to {expected[name]}")

    def start_set(self, *options):
        """A stand-in set on SET_PORT with scripted options (--answer POWR=OK\\r ...)."""
        self._count += 1
        standin = StandIn(self.standin, self.ports / SET_PORT, self.dir / f"set{self._count}.log", options)
        self._sets.append(standin)
        return standin

    def run(self, *args):
        """Starts Kanrix.exe with these arguments; returns at once."""
        if args:
            self.check_ports([args[0]])
        self._count += 1
        run = Run(self, args, self.dir / f"run{self._count}.trace")
        self._runs.append(run)
        return run

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                                timeout=10)
        return result.stdout.split()

    def windows(self, caption, pid):
        """The visible windows of process `pid` with this caption."""
        return self.xdotool("search", "--all", "--onlyvisible", "--pid", pid, "--name", f"^{caption}$")

    def click_ok(self, window):
        # With no window manager Wine sends keys only to the box it made
        # active, so Return cannot reach one of several boxes; a click on
        # the raised box reaches its OK button, centred at the bottom.
        shape = dict(field.split("=") for field in self.xdotool("getwindowgeometry", "--shell", window))
        self.xdotool("windowraise", window, "mousemove", "--window", window, int(shape["WIDTH"]) // 2,
                     int(shape["HEIGHT"]) - 22, "click", "1")

    def close(self):
        atexit.unregister(self.close)
        for run in self._runs:
            run.kill()
        for standin in self._sets:
            standin.stop()
        if self.prefix.exists():
            subprocess.run(["wineserver", "-k"], env=getattr(self, "env", os.environ), timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for child in self._children:
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(10)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        self._runs, self._sets, self._children = [], [], []
        if os.environ.get("KANRIX_E2E_KEEP"):
            print(f"kept {self.dir}", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


# --- For the tests ----------------------------------------------------------

class KanrixCase(unittest.TestCase):
    """A test against the shared session; what a test starts goes with it."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session.shared()

    def start_set(self, *options):
        standin = self.session.start_set(*options)
        self.addCleanup(standin.stop)
        return standin

    def start_kanrix(self, *args):
        run = self.session.run(*args)
        self.addCleanup(run.kill)
        return run

    def assertBox(self, box, text, style, caption=CAPTION):
        self.assertEqual((box.text, box.caption, hex(box.style), box.owner),
                         (text, caption, hex(style), 0))


_SEEN_BY_THE_SET = {"rx": "set received", "tx": "set answered", "bad": "set got a malformed frame"}


def _demo(args):
    session = Session.from_environment()
    try:
        standin = session.start_set()
        run = session.run(*args)
        code = run.finish(timeout=120, on_box=lambda box: print(
            f"box: caption {box.caption!r}, style 0x{box.style:08x}, text {box.text!r}"
            + (" (the trace shows only its start)" if box.cut else "")))
        for event in standin.events("rx", "tx", "bad", "hangup"):
            if event.kind == "hangup":
                print("set hung up")
            else:
                print(f"{_SEEN_BY_THE_SET[event.kind]}: {event.data!r}")
        print(f"exit code: {code}")
        return code
    finally:
        session.close()


if __name__ == "__main__":
    if sys.argv[1:2] != ["demo"]:
        sys.exit(__doc__)
    try:
        sys.exit(_demo(sys.argv[2:]))
    except RigError as failure:
        # Not an exit code of the program's.
        print(f"kanrix_rig: {failure}", file=sys.stderr)
        sys.exit(125)
