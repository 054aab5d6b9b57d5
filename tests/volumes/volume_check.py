#!/usr/bin/env python3
"""Backs up onto a real foreign volume made for the occasion and checks what pellmora-sync did.

usage: volume_check.py VOLUME PELLMORA_SYNC OUTPUT_FOLDER [CASE...]

VOLUME is one of exfat, ntfs, ntfs-nocase, fat, sshfs. The volume is made in a scratch
folder (an image file, on a loop device where the driver wants a block device, or a folder
served over SSH by an sshd of our own) and removed afterwards. Every run is checked against
the one promise a backup makes: each source file is in the destination byte for byte with
its time (as far as the volume keeps times), or it is listed on standard error as not copied
with a reason, and the exit status is 1 exactly when something is listed.

What each run printed goes into OUTPUT_FOLDER/rows/VOLUME.md, and the rows of all volumes
into OUTPUT_FOLDER/volume-runs.md. Exit status: 0 passed, 1 failed, 77 when this machine
cannot make the volume (the reason is printed).
"""

import errno
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

SKIP = 77
MiB = 1 << 20
CLASH_REASON = "another item of the source has this name on the destination: "
NAME_REASON = "the destination cannot hold this name"
LINK_REASON = "the destination cannot hold symbolic links"
ALL_CASES = ["clash", "refused", "link", "unchanged", "killed", "versions"]
VERSIONS = ".pellmora-versions"

# Source times: odd seconds with a fraction, from a date every volume here can store.
BASE_TIME_NS = 1_600_000_001_123_456_789


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def run_quietly(*cmd, **kw):
    return subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, **kw)


def need_tools(*tools):
    for tool, package in tools:
        if not shutil.which(tool) and not Path(tool).exists():
            raise Skip(f"{tool} is not installed (package {package})")


def errname(e):
    return errno.errorcode.get(e.errno, str(e.errno))


# ----------------------------------------------------------------------------- volumes

class Volume:
    """A mounted file system at self.mount; `resolution_ns` is the step its driver keeps
    modification times in (measured on Debian 12's drivers, see the notes per class)."""
    name = ""
    resolution_ns = 1

    def __init__(self, work: Path):
        self.work = work
        self.mount = work / "mnt"
        self.mount.mkdir()
        self.mounted = False

    def check_machine(self):
        if os.geteuid() != 0:
            raise Skip("mounting needs root")
        try:
            fd = os.open("/dev/fuse", os.O_RDWR)
            os.close(fd)
        except OSError as e:
            raise Skip(f"/dev/fuse cannot be opened ({e.strerror}): no FUSE here")

    def mount_command(self):
        raise NotImplementedError

    def setup(self):
        self.check_machine()
        cmd = self.mount_command()
        r = run_quietly(*cmd)
        if r.returncode != 0 or not os.path.ismount(self.mount):
            raise Skip(f"{' '.join(map(str, cmd))} failed: {r.stdout.strip()}")
        self.mounted = True

    def teardown(self):
        if self.mounted:
            for _ in range(50):
                if run_quietly("umount", str(self.mount)).returncode == 0:
                    break
                time.sleep(0.1)
            else:
                run_quietly("umount", "-l", str(self.mount))
            self.mounted = False


class ImageVolume(Volume):
    size = 256 * MiB

    def make_image(self):
        self.image = self.work / f"{self.name}.img"
        with open(self.image, "wb") as f:
            f.truncate(self.size)
        return self.image


class ExfatVolume(ImageVolume):
    # exfat-fuse keeps whole seconds (the format's 10 ms part is dropped) and insists on a
    # block device when run as root, so the image goes on a loop device.
    name = "exfat"
    resolution_ns = 1_000_000_000
    loop = None

    def mount_command(self):
        need_tools(("mkfs.exfat", "exfatprogs"), ("mount.exfat-fuse", "exfat-fuse"),
                   ("losetup", "mount"))
        if not Path("/dev/loop-control").exists():
            raise Skip("no /dev/loop-control: this machine has no loop devices")
        image = self.make_image()
        for _ in range(10):
            r = run_quietly("losetup", "--find", "--show", str(image))
            if r.returncode == 0:
                self.loop = r.stdout.strip()
                break
            time.sleep(0.2)  # another test took the free device first
        else:
            raise Skip(f"no loop device could be attached: {r.stdout.strip()}")
        r = run_quietly("mkfs.exfat", self.loop)
        if r.returncode != 0:
            raise Failure(f"mkfs.exfat failed: {r.stdout}")
        return ["mount.exfat-fuse", self.loop, str(self.mount)]

    def teardown(self):
        super().teardown()
        if self.loop:
            run_quietly("losetup", "-d", self.loop)


class NtfsVolume(ImageVolume):
    # windows_names, as desktops mount NTFS sticks: names Windows cannot open are refused.
    # ntfs-3g keeps times in 100 ns steps.
    name = "ntfs"
    resolution_ns = 100
    driver = ("ntfs-3g", "windows_names")

    def mount_command(self):
        need_tools(("mkntfs", "ntfs-3g"), (self.driver[0], "ntfs-3g"))
        r = run_quietly("mkntfs", "-F", "-Q", "-q", str(self.make_image()))
        if r.returncode != 0:
            raise Failure(f"mkntfs failed: {r.stdout}")
        return [self.driver[0], "-o", self.driver[1], str(self.image), str(self.mount)]


class NtfsNoCaseVolume(NtfsVolume):
    # NTFS as Windows sees it: one file for Case.txt and case.txt. lowntfs-3g then lists
    # every name in lower case.
    name = "ntfs-nocase"
    driver = ("lowntfs-3g", "windows_names,ignore_case")


class FatVolume(ImageVolume):
    # fusefat keeps modification times in FAT's 2-second steps.
    name = "fat"
    resolution_ns = 2_000_000_000

    def mount_command(self):
        need_tools(("mkfs.fat", "dosfstools"), ("fusefat", "fusefat"))
        r = run_quietly("mkfs.fat", "-F", "32", str(self.make_image()))
        if r.returncode != 0:
            raise Failure(f"mkfs.fat failed: {r.stdout}")
        return ["fusefat", "-o", "rw+", str(self.image), str(self.mount)]


class SshfsVolume(Volume):
    # A folder served by an sshd of our own, started per connection on the loopback with
    # throw-away keys and a port the kernel picks. SFTP carries whole seconds only.
    name = "sshfs"
    resolution_ns = 1_000_000_000
    sshd = None

    def mount_command(self):
        need_tools(("sshfs", "sshfs"), ("/usr/sbin/sshd", "openssh-server"),
                   ("ssh-keygen", "openssh-client"))
        keys = self.work / "ssh"
        keys.mkdir(mode=0o700)
        for key in ("host", "user"):
            r = run_quietly("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(keys / key))
            if r.returncode != 0:
                raise Failure(f"ssh-keygen failed: {r.stdout}")
        shutil.copy(keys / "user.pub", keys / "authorized_keys")
        self.share = self.work / "share"
        self.share.mkdir()
        Path("/run/sshd").mkdir(exist_ok=True)  # sshd's privilege separation folder
        config = keys / "sshd_config"
        config.write_text(
            f"ListenAddress 127.0.0.1\nHostKey {keys / 'host'}\n"
            f"AuthorizedKeysFile {keys / 'authorized_keys'}\nPermitRootLogin prohibit-password\n"
            "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
            f"StrictModes no\nPidFile none\nSubsystem sftp internal-sftp\n")
        self.port = self.start_sshd(config)
        return ["sshfs", "-p", str(self.port), "-o",
                f"IdentityFile={keys / 'user'},StrictHostKeyChecking=no,"
                "UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR",
                f"root@127.0.0.1:{self.share}", str(self.mount)]

    def start_sshd(self, config):
        import socket
        for _ in range(10):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            self.sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-f", str(config),
                                          "-p", str(port), "-E", str(self.work / "sshd.log")],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            for _ in range(100):
                if self.sshd.poll() is not None:
                    break  # most likely the port was taken meanwhile: try another
                with socket.socket() as s:
                    if s.connect_ex(("127.0.0.1", port)) == 0:
                        return port
                time.sleep(0.05)
            self.stop_sshd()
        raise Skip("sshd did not start on the loopback")

    def stop_sshd(self):
        if self.sshd:
            if self.sshd.poll() is None:
                self.sshd.terminate()
            self.sshd.wait()
            self.sshd = None

    def teardown(self):
        super().teardown()
        self.stop_sshd()


VOLUMES = {v.name: v for v in (ExfatVolume, NtfsVolume, NtfsNoCaseVolume, FatVolume,
                               SshfsVolume)}


# ----------------------------------------------------------------------- volume facts

REFUSABLE = ["a:b.txt", "why?.txt", "trail.", "trail ", 'say"hi".txt', "back\\slash.txt",
             "CON", "résumé.txt"]


def probe(volume: Volume):
    """What the volume does with the things a backup meets, as error names."""
    d = volume.mount / "probe"
    d.mkdir()
    facts = {}

    def attempt(f):
        try:
            f()
            return "ok"
        except OSError as e:
            return errname(e)

    refused = {}
    for name in REFUSABLE:
        p = d / name
        outcome = attempt(lambda: os.close(os.open(p, os.O_CREAT | os.O_EXCL | os.O_WRONLY)))
        if outcome == "ok" and name not in os.listdir(d):
            outcome = "listed as " + ", ".join(os.listdir(d))
        refused[name] = outcome
        for n in os.listdir(d):
            os.unlink(d / n)
    facts["names"] = refused
    facts["symlink"] = attempt(lambda: os.symlink("target", d / "link"))
    (d / "linked").write_bytes(b"L")
    facts["hard link"] = attempt(lambda: os.link(d / "linked", d / "second name"))
    facts["O_TMPFILE"] = attempt(lambda: os.close(os.open(d, os.O_TMPFILE | os.O_WRONLY)))
    (d / "Case.txt").write_bytes(b"A")
    facts["folds"] = (d / "case.txt").exists()
    (d / "new.tmp").write_bytes(b"B")
    outcome = attempt(lambda: os.rename(d / "new.tmp", d / "CASE.TXT"))
    facts["rename over Case.txt as CASE.TXT"] = f"{outcome}, then {sorted(os.listdir(d))}"
    p = d / "times"
    p.write_bytes(b"t")
    stored = []
    for ns in (BASE_TIME_NS, 4_102_444_801_000_000_000):
        os.utime(p, ns=(ns, ns))
        got = os.stat(p).st_mtime_ns
        stored.append(f"{ns // 10**9}.{ns % 10**9:09d} -> {got // 10**9}.{got % 10**9:09d}")
    facts["times"] = "; ".join(stored)
    facts["chmod 0600"] = attempt(lambda: os.chmod(p, 0o600))
    facts["temporary files marked"] = temporary_marks(p)
    shutil.rmtree(d)
    return facts


def temporary_marks(p: Path):
    """How the volume lets a run mark its temporary files so that a later run can prove a
    leftover its own: an attribute, the sticky bit, or a mode no one else may read."""
    marks = []
    try:
        os.setxattr(p, "user.pellmora.temporary", b"1")
        marks.append("attribute")
    except OSError:
        pass
    try:
        os.chmod(p, 0o1600)
    except OSError:
        pass
    mode = os.stat(p).st_mode
    if mode & 0o1000:
        marks.append("sticky bit")
    if not mode & 0o077 and not marks:
        marks.append("owner-only mode")
    return ", ".join(marks) or "none"


# ------------------------------------------------------------------------------ runs

@dataclass
class Run:
    status: int
    stdout: str
    stderr: str
    listed: dict = field(default_factory=dict)  # source-relative path -> reason
    foreign: list = field(default_factory=list)  # "not copied" lines naming no source path
    note: str = ""

    def lines(self):
        if self.status < 0:
            return [self.note]
        out = [f"exit {self.status}: {self.stdout.strip()}"]
        out += [line.replace("pellmora-sync: ", "", 1) for line in self.stderr.splitlines()]
        if self.note:
            out.insert(0, self.note)
        return out


def printable(path: str) -> str:
    out = []
    for ch in path:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif c < 0x20 or c == 0x7F:
            out.append(f"\\x{c:02x}")
        else:
            out.append(ch)
    return "".join(out)


def source_paths(src: Path):
    """Every entry under src, relative, with its folders."""
    paths = []
    for root, dirs, files in os.walk(src):
        for name in dirs + files:
            paths.append(os.path.relpath(os.path.join(root, name), src))
    return paths


def parse(src_arg: str, src: Path, status, stdout, stderr):
    run = Run(status, stdout, stderr)
    known = sorted(source_paths(src), key=len, reverse=True)
    for line in stderr.splitlines():
        prefix = "pellmora-sync: not copied: "
        if not line.startswith(prefix):
            continue
        rest = line[len(prefix):]
        # The side the item failed on comes first.
        rest = rest.removeprefix("source ")
        for rel in known + ["."]:
            shown = printable(os.path.join(src_arg, rel) if rel != "." else src_arg)
            # A folder may be shown with a slash at the end.
            shown = next((f"{shown}{end}: " for end in ("/", "") if rest.startswith(
                f"{shown}{end}: ")), None)
            if shown:
                run.listed[rel] = rest[len(shown):]
                break
        else:
            run.foreign.append(line)
    return run


def sync(src: Path, dst: Path, work: Path, program: str, kill_at=None, umask=0o022):
    """Runs pellmora-sync from `work` with paths relative to it, as a user would type them.
    With `kill_at`, the run is killed (SIGKILL) once its output file on the destination
    holds that many bytes."""
    src_arg, dst_arg = os.path.relpath(src, work), os.path.relpath(dst, work)
    proc = subprocess.Popen([program, src_arg, dst_arg], cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            umask=umask)
    note = ""
    if kill_at is not None:
        written = wait_for_output(proc, dst, kill_at)
        if written is None:
            note = "ended before it could be killed"
        else:
            proc.kill()
            note = f"killed (SIGKILL) with {written / MiB:.1f} MiB written"
    out, err = proc.communicate(timeout=120)
    run = parse(src_arg, src, proc.returncode, out, err)
    run.note = note
    return run


def wait_for_output(proc, dst: Path, at_least):
    """The size of the run's open file under `dst` once it reaches `at_least`; None when
    the run ends first. Read from the process's open files, so it also finds a file that
    has no name yet."""
    fds = Path(f"/proc/{proc.pid}/fd")
    prefix = str(dst.resolve())
    deadline = time.monotonic() + 60
    while proc.poll() is None and time.monotonic() < deadline:
        try:
            for fd in os.listdir(fds):
                try:
                    if not os.readlink(fds / fd).startswith(prefix):
                        continue
                    # The size, not the file offset: a copy may write at explicit offsets.
                    size = os.stat(fds / fd).st_size
                except OSError:
                    continue
                if size >= at_least:
                    return size
        except OSError:
            pass
        time.sleep(0.002)
    return None


# ----------------------------------------------------------------------------- checks

class Checker:
    def __init__(self, volume: Volume):
        self.volume = volume
        self.failures = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)
        return ok

    def accounted(self, run: Run, rel: str):
        """The reason rel is not copied: its own line or its folder's."""
        parts = rel.split(os.sep)
        for i in range(len(parts), 0, -1):
            reason = run.listed.get(os.sep.join(parts[:i]))
            if reason is not None:
                return reason
        return None

    def invariant(self, case, run: Run, src: Path, dst: Path):
        """Each source file byte-exact with its time, or listed with a reason; exit 1
        exactly when something is listed; the summary counts the lines."""
        where = f"{case}: {run.lines()[0]}"
        for line in run.foreign:
            self.expect(False, f"{where}: listed a path that is not in the source: {line!r}")
        listed = len(run.listed) + len(run.foreign)
        self.expect(run.status == (1 if listed else 0),
                    f"{where}: exit {run.status} with {listed} items listed")
        if listed:
            self.expect(f"; {listed} not copied." in run.stdout,
                        f"{where}: the summary does not count the {listed} items")
        for rel, reason in run.listed.items():
            self.expect(reason.strip() != "", f"{where}: {rel} listed without a reason")
        for rel in source_paths(src):
            s, d = src / rel, dst / rel
            if s.is_dir() and not s.is_symlink():
                continue
            if self.accounted(run, rel) is not None:
                continue
            if s.is_symlink():
                self.expect(d.is_symlink() and os.readlink(d) == os.readlink(s),
                            f"{where}: link {rel} neither copied nor listed")
                continue
            if not self.expect(d.is_file() and not d.is_symlink(),
                               f"{where}: {rel} is missing in the destination and not listed"):
                continue
            if not self.expect(d.read_bytes() == s.read_bytes(),
                               f"{where}: {rel} differs from the source and is not listed"):
                continue
            diff = abs(d.stat().st_mtime_ns - s.stat().st_mtime_ns)
            self.expect(diff < self.volume.resolution_ns,
                        f"{where}: {rel} has the time {d.stat().st_mtime_ns}, source "
                        f"{s.stat().st_mtime_ns}")

    def reason_is(self, case, run: Run, rel, expected, exact=True, src=None):
        """rel is listed with the expected reason; a folder of `src` may instead have each
        file in it listed so."""
        reason = self.accounted(run, rel)
        if reason is None and src is not None and (src / rel).is_dir():
            inside = [os.path.join(rel, r) for r in source_paths(src / rel)
                      if not (src / rel / r).is_dir()]
            return all([self.reason_is(case, run, r, expected, exact) for r in inside])
        ok = reason is not None and (reason == expected if exact else expected in reason)
        return self.expect(ok, f"{case}: {rel} should be listed with \"{expected}\", "
                               f"got {reason!r}")


def snapshot(dst: Path):
    """Names, kinds, contents and times of everything under dst."""
    state = {}
    for rel in source_paths(dst):
        p = dst / rel
        st = p.lstat()
        if p.is_symlink():
            state[rel] = ("link", os.readlink(p), st.st_mtime_ns)
        elif p.is_dir():
            state[rel] = ("folder",)
        else:
            state[rel] = ("file", p.read_bytes(), st.st_mtime_ns)
    return state


def write_file(path: Path, data: bytes, ns: int, mode=0o644):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    os.chmod(path, mode)
    os.utime(path, ns=(ns, ns))


# ------------------------------------------------------------------------------ cases

class Cases:
    def __init__(self, volume: Volume, facts, program, work: Path):
        self.volume, self.facts, self.program, self.work = volume, facts, program, work
        self.check = Checker(volume)
        self.printed = {}  # case -> list of runs' lines

    def sync(self, case, src, dst, label="", **kw):
        run = sync(src, dst, self.work, self.program, **kw)
        lines = run.lines()
        if label:
            lines[0] = f"({label}) {lines[0]}"
        self.printed.setdefault(case, []).append(lines)
        return run

    def tree(self, case):
        src = self.work / "src" / case
        src.mkdir(parents=True)
        return src, self.volume.mount / case

    def clash(self):
        """Case.txt and case.txt, Docs/ and docs/: one owner each, the same every run."""
        src, dst = self.tree("clash")
        write_file(src / "Case.txt", b"AAAA", BASE_TIME_NS)
        write_file(src / "case.txt", b"bb", BASE_TIME_NS + 2 * 10**9)
        write_file(src / "Docs" / "a.txt", b"from Docs", BASE_TIME_NS)
        write_file(src / "Docs" / "same.txt", b"same, from Docs", BASE_TIME_NS)
        write_file(src / "docs" / "b.txt", b"from docs", BASE_TIME_NS)
        write_file(src / "docs" / "same.txt", b"same, from docs", BASE_TIME_NS + 4 * 10**9)
        folds = self.facts["folds"]
        first = None
        for i in range(3):
            run = self.sync("clash", src, dst)
            self.check.invariant("clash", run, src, dst)
            if folds:
                # Nothing in the destination yet: the first in byte order owns the name.
                self.check.reason_is("clash", run, "case.txt", CLASH_REASON + "Case.txt")
                self.check.reason_is("clash", run, "docs", CLASH_REASON + "Docs", src=src)
                for rel in ("Case.txt", "Docs/a.txt", "Docs/same.txt"):
                    self.check.expect(self.check.accounted(run, rel) is None,
                                      f"clash: the owner {rel} was not copied")
            else:
                for rel in run.listed:
                    self.check.reason_is("clash", run, rel, CLASH_REASON, exact=False)
            state = snapshot(dst)
            if first is None:
                first = (state, sorted(run.listed.items()))
                continue
            self.check.expect(state == first[0], f"clash: run {i + 1} changed the destination")
            self.check.expect(sorted(run.listed.items()) == first[1],
                              f"clash: run {i + 1} reported {run.listed}, run 1 {first[1]}")
            self.check.expect(run.stdout.startswith("Copied 0 files (0 bytes)"),
                              f"clash: run {i + 1} copied again: {run.stdout.strip()}")

        # The spelling the destination already holds keeps the name, even when a spelling
        # that sorts first turns up later.
        src, dst = self.tree("clash-kept")
        write_file(src / "case.txt", b"bb", BASE_TIME_NS)
        run = self.sync("clash", src, dst, label="only case.txt")
        self.check.invariant("clash", run, src, dst)
        write_file(src / "Case.txt", b"AAAA", BASE_TIME_NS + 10 * 10**9)
        for _ in range(2):
            run = self.sync("clash", src, dst, label="Case.txt added")
            self.check.invariant("clash", run, src, dst)
            if folds:
                self.check.reason_is("clash", run, "Case.txt", CLASH_REASON + "case.txt")
                self.check.expect((dst / "case.txt").read_bytes() == b"bb",
                                  "clash: the copy of case.txt was overwritten by Case.txt")

    def refused(self):
        """Names the volume will not take are listed as such; the rest goes on."""
        src, dst = self.tree("refused")
        write_file(src / "ok.txt", b"ok", BASE_TIME_NS)
        for i, name in enumerate(REFUSABLE):
            write_file(src / name, f"file {i}".encode(), BASE_TIME_NS + i * 10**9)
        write_file(src / "sub" / "x:y.txt", b"nested", BASE_TIME_NS)
        write_file(src / "sub" / "fine.txt", b"fine", BASE_TIME_NS)
        write_file(src / "dir:x" / "inner.txt", b"inner", BASE_TIME_NS)
        refused = {n for n, outcome in self.facts["names"].items() if outcome != "ok"}
        if "a:b.txt" in refused:
            refused |= {"sub/x:y.txt", "dir:x"}
        for _ in range(2):
            run = self.sync("refused", src, dst)
            self.check.invariant("refused", run, src, dst)
            for rel in sorted(refused):
                self.check.reason_is("refused", run, rel, NAME_REASON, exact=False, src=src)
            for rel in set(run.listed) - refused:
                self.check.reason_is("refused", run, rel, NAME_REASON, exact=False)

    def link(self):
        """Links are copied as links, or listed once each where the volume has none."""
        src, dst = self.tree("link")
        write_file(src / "target.txt", b"target", BASE_TIME_NS)
        write_file(src / "sub" / "f.txt", b"f", BASE_TIME_NS)
        os.symlink("target.txt", src / "link")
        os.symlink("sub", src / "folder-link")
        os.symlink("nowhere", src / "dangling")
        links = ["link", "folder-link", "dangling"]
        for _ in range(2):
            run = self.sync("link", src, dst)
            self.check.invariant("link", run, src, dst)
            for rel in links:
                count = sum(f"/{rel}: " in line for line in run.stderr.splitlines())
                self.check.expect(count <= 1, f"link: {rel} reported {count} times in one run")
                if self.facts["symlink"] != "ok":
                    self.check.reason_is("link", run, rel, LINK_REASON, exact=False)
            for rel in ("target.txt", "sub/f.txt"):
                self.check.expect(self.check.accounted(run, rel) is None,
                                  f"link: {rel} was not copied")

    def unchanged(self):
        """A second run over an unchanged tree copies nothing and says nothing."""
        src, dst = self.tree("unchanged")
        for i in range(8):
            write_file(src / f"d{i % 3}" / f"f{i}.txt", f"file {i}\n".encode() * (i + 1),
                       BASE_TIME_NS + i * 1_000_000_001)
        write_file(src / "empty", b"", BASE_TIME_NS)
        write_file(src / "private.txt", b"mine", BASE_TIME_NS, mode=0o600)
        write_file(src / "tool.sh", b"#!/bin/sh\n", BASE_TIME_NS, mode=0o755)
        write_file(src / "d1" / "deeper" / "blob.bin", os.urandom(3 * MiB), BASE_TIME_NS + 7)
        (src / "empty-folder").mkdir()
        # With umask 077 every copy needs its permission bits set after creating it: on a
        # volume that keeps none, that must not count as a failure.
        run = self.sync("unchanged", src, dst, umask=0o077)
        self.check.invariant("unchanged", run, src, dst)
        self.check.expect(run.status == 0 and not run.stderr,
                          f"unchanged: the first run did not copy everything: {run.lines()}")
        before = snapshot(dst)
        run = self.sync("unchanged", src, dst, umask=0o077)
        self.check.invariant("unchanged", run, src, dst)
        self.check.expect(run.status == 0 and run.stdout == "Copied 0 files (0 bytes).\n"
                          and not run.stderr,
                          f"unchanged: the second run was not empty: {run.lines()}")
        self.check.expect(snapshot(dst) == before, "unchanged: the second run changed the "
                                                   "destination")

    def killed(self):
        """A run killed mid-copy leaves the old copy or none, and the rerun tidies up."""
        size = 48 * MiB
        # A busy machine may let a copy finish before the kill lands; such a run is still
        # checked, and the kill is tried again in a fresh destination.
        for attempt in range(1, 4):
            if attempt > 1:
                shutil.rmtree(dst)  # room on the volume for the next try
            src, dst = self.tree(f"killed-{attempt}")
            write_file(src / "small.txt", b"small", BASE_TIME_NS)
            write_file(src / "big.bin", os.urandom(size), BASE_TIME_NS)
            if not self.killed_and_rerun(src, dst, size, old=None):
                continue
            old = (dst / "big.bin").read_bytes()
            write_file(src / "big.bin", os.urandom(size), BASE_TIME_NS + 60 * 10**9)
            if self.killed_and_rerun(src, dst, size, old=old):
                return
        self.check.expect(False, "killed: three tries ended before they could be killed")

    def killed_and_rerun(self, src, dst, size, old):
        """False when the run ended before it could be killed."""
        what = "killed " + ("replacement" if old else "new file")
        run = self.sync("killed", src, dst, kill_at=size // 3,
                        label="replacing" if old else "new")
        if run.status >= 0:
            self.check.invariant(what, run, src, dst)
            return False
        big = dst / "big.bin"
        if old is None:
            self.check.expect(not big.exists() or big.read_bytes() == (src / "big.bin")
                              .read_bytes(), f"{what}: a partial big.bin under its real name")
        else:
            self.check.expect(big.read_bytes() == old, f"{what}: the previous copy was harmed")
        run = self.sync("killed", src, dst, label="rerun")
        self.check.invariant(what, run, src, dst)
        self.check.expect(run.status == 0, f"{what}: the rerun failed: {run.lines()}")
        # The rerun replaced the copy it found and kept that as a version: nothing else.
        left = sorted(set(os.listdir(dst)) - set(os.listdir(src)) - {VERSIONS})
        if self.facts["temporary files marked"] == "none":
            # Nothing tells a leftover from a copy of a user's file of such a name, whose
            # source may be gone: it stays.
            self.check.expect(all(n.startswith(".pellmora-") and n.endswith(".tmp")
                                  for n in left),
                              f"{what}: the rerun left {left} in the destination")
        else:
            self.check.expect(not left, f"{what}: the rerun left {left} in the destination")
        if old is not None:
            kept = [p.read_bytes() for p in (dst / VERSIONS).glob("*/big.bin")]
            self.check.expect(old in kept, f"{what}: the copy replaced was not kept")
        return True

    def versions(self):
        """A replaced file is kept in the versions folder with its time: linked, or moved
        there where the volume has no hard links; a run that replaces nothing keeps
        nothing."""
        src, dst = self.tree("versions")
        write_file(src / "a.txt", b"first a", BASE_TIME_NS)
        write_file(src / "sub" / "b.txt", b"first b", BASE_TIME_NS)
        run = self.sync("versions", src, dst)
        self.check.invariant("versions", run, src, dst)
        before = {rel: (dst / rel).stat().st_mtime_ns for rel in ("a.txt", "sub/b.txt")}
        write_file(src / "a.txt", b"second a, longer", BASE_TIME_NS + 60 * 10**9)
        write_file(src / "sub" / "b.txt", b"second b, longer", BASE_TIME_NS + 60 * 10**9)
        run = self.sync("versions", src, dst, label="replacing")
        self.check.invariant("versions", run, src, dst)
        kept = dst / VERSIONS
        runs = sorted(os.listdir(kept)) if kept.is_dir() else []
        if not self.check.expect(len(runs) == 1, f"versions: run folders {runs}"):
            return
        for rel, old in (("a.txt", b"first a"), ("sub/b.txt", b"first b")):
            v = kept / runs[0] / rel
            if not self.check.expect(v.is_file() and v.read_bytes() == old,
                                     f"versions: {rel} was not kept"):
                continue
            got = v.stat().st_mtime_ns
            self.check.expect(abs(got - before[rel]) < self.volume.resolution_ns,
                              f"versions: {rel} kept with the time {got}, not {before[rel]}")
        run = self.sync("versions", src, dst, label="nothing to replace")
        self.check.invariant("versions", run, src, dst)
        self.check.expect(run.stdout == "Copied 0 files (0 bytes).\n" and
                          sorted(os.listdir(kept)) == runs,
                          f"versions: a run that replaced nothing kept something: "
                          f"{run.lines()}, {sorted(os.listdir(kept))}")


# ------------------------------------------------------------------------------ table

def cell(lines_per_run):
    runs = [f"run {i + 1}: " + " / ".join(lines) for i, lines in enumerate(lines_per_run)]
    return "<br>".join(r.replace("|", "\\|") for r in runs) or "not run"


def write_rows(out: Path, volume, printed, facts, outcome):
    rows = out / "rows"
    rows.mkdir(parents=True, exist_ok=True)
    facts_text = "; ".join(f"{k}: {v}" for k, v in facts.items() if k != "names")
    if "names" in facts:
        facts_text += "; names: " + ", ".join(f"{n!r} {o}" for n, o in facts["names"].items())
    row = (f"| {volume} | {outcome} | " + " | ".join(cell(printed.get(c, [])) for c in ALL_CASES)
           + " |\n")
    (rows / f"{volume}.md").write_text(row)
    print("table row: " + row, end="")
    (rows / f"{volume}.facts").write_text(f"| {volume} | {facts_text.replace('|', '/')} |\n")
    # Every volume's test rewrites the whole table from the rows there are.
    with open(out / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        table = ["| volume | outcome | " + " | ".join(ALL_CASES) + " |",
                 "|---" * (len(ALL_CASES) + 2) + "|"]
        table += [p.read_text().rstrip("\n") for p in sorted(rows.glob("*.md"))]
        table += ["", "| volume | what the volume does |", "|---|---|"]
        table += [p.read_text().rstrip("\n") for p in sorted(rows.glob("*.facts"))]
        (out / "volume-runs.md").write_text("\n".join(table) + "\n")


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in VOLUMES:
        sys.stderr.write(__doc__)
        return 2
    kind, program, out = sys.argv[1], os.path.abspath(sys.argv[2]), Path(sys.argv[3])
    cases = sys.argv[4:] or ALL_CASES
    os.environ["TZ"] = "UTC"  # FAT stores local time
    # A timeout's SIGTERM still unmounts and removes what the test made.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = Path(tempfile.mkdtemp(prefix=f"pellmora-{kind}-"))
    volume = VOLUMES[kind](work)
    facts, printed, outcome = {}, {}, "failed"
    try:
        volume.setup()
        facts = probe(volume)
        print(f"{kind}: " + "; ".join(f"{k}: {v}" for k, v in facts.items()))
        c = Cases(volume, facts, program, work)
        printed = c.printed
        for case in cases:
            try:
                getattr(c, case)()
            except (Failure, OSError) as e:
                c.check.failures.append(f"{case}: stopped: {e}")
        for case in cases:
            for i, lines in enumerate(printed.get(case, [])):
                print(f"{kind} {case} run {i + 1}: " + "\n    ".join(lines))
        for f in c.check.failures[:60]:
            print(f"FAIL: {kind}: {f}")
        if len(c.check.failures) > 60:
            print(f"FAIL: {kind}: ... and {len(c.check.failures) - 60} more")
        outcome = "passed" if not c.check.failures else f"{len(c.check.failures)} failed"
        return 0 if not c.check.failures else 1
    except Skip as e:
        outcome = f"skipped: {e}"
        print(f"SKIPPED: {kind}: {e}")
        return SKIP
    except Failure as e:
        print(f"FAIL: {kind}: {e}")
        return 1
    finally:
        volume.teardown()
        shutil.rmtree(work, ignore_errors=True)
        try:
            write_rows(out, kind, printed, facts, outcome)
        except OSError as e:
            print(f"{kind}: the table of runs could not be written: {e}")


if __name__ == "__main__":
    sys.exit(main())
