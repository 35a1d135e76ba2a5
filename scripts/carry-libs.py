"""Makes a wheel that `auditwheel repair` has made carry the shared libraries
that the manylinux policy counts as part of the system but a minimal Linux
lacks (GLib, which HarfBuzz links; expat; zlib), so that the module needs only
the C library and the GCC runtime of its platform.

    python scripts/carry-libs.py WHEEL

Each library is copied into the wheel's .libs folder under a name of its own
(name-HASH.so.N, as auditwheel names its copies), given that name as its
soname and an $ORIGIN search path, and every file of the wheel that needs it
is pointed at the copy; the libraries these copies need in turn are carried
the same way. Then the Debian copyright file of every library in the .libs
folder goes into the wheel's licence folder (licenses/libs/PACKAGE.copyright).
The wheel is rewritten in place with a new RECORD.
"""
import base64
import hashlib
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

# What auditwheel leaves to the system that a minimal system may not have.
CARRIED = ["libglib-2.0.so.0", "libexpat.so.1", "libz.so.1"]
# The C library and the GCC runtime: every Linux with a C++ program has them,
# and a copy would clash with the interpreter's own.
PLATFORM = ("libc.so", "libm.so", "libmvec.so", "libdl.so", "librt.so", "libpthread.so", "libresolv.so",
            "libatomic.so", "libstdc++.so", "libgcc_s.so", "ld-linux")


def patchelf(*args):
    return subprocess.run(["patchelf", *map(str, args)], check=True, capture_output=True, text=True).stdout


def system_libraries(elves):
    """Soname -> path of every library the files load from the system, as ldd resolves them."""
    found = {}
    for elf in elves:
        for line in subprocess.run(["ldd", str(elf)], check=True, capture_output=True, text=True).stdout.splitlines():
            soname, arrow, rest = line.strip().partition(" => ")
            if arrow and rest.startswith("/"):
                found.setdefault(soname, pathlib.Path(rest.split(" (")[0]))
    return found


def copy_name(soname, path):
    digest = hashlib.sha256(path.read_bytes()).hexdigest()[:8]
    stem, _, version = soname.partition(".so")
    return f"{stem}-{digest}.so{version}"


def debian_package(filename):
    """The Debian package that installed a library file of this name."""
    found = subprocess.run(["dpkg", "-S", filename], capture_output=True, text=True).stdout
    for line in found.splitlines():
        package, _, path = line.partition(": ")
        if path.endswith("/" + filename):
            return package.split(":")[0]
    sys.exit(f"carry-libs: no Debian package installed {filename}, so its licence is unknown")


def record_line(root, path):
    data = path.read_bytes()
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path.relative_to(root).as_posix()},sha256={digest},{len(data)}"


def main(wheel):
    wheel = pathlib.Path(wheel)
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        with zipfile.ZipFile(wheel) as z:
            names = z.namelist()
            z.extractall(root)
        (libs,) = [p for p in root.iterdir() if p.name.endswith(".libs")]
        elves = [p for p in root.rglob("*.so*") if p.is_file()]
        system = system_libraries(elves)
        renamed = {}
        queue = list(CARRIED)
        while queue:
            soname = queue.pop(0)
            if soname in renamed or soname.startswith(PLATFORM):
                continue
            if soname not in system:
                sys.exit(f"carry-libs: no file of the wheel loads {soname}")
            source = system[soname]
            target = libs / copy_name(soname, source)
            shutil.copyfile(source, target)
            target.chmod(0o755)
            patchelf("--set-soname", target.name, target)
            patchelf("--force-rpath", "--set-rpath", "$ORIGIN", target)
            renamed[soname] = target.name
            elves.append(target)
            queue += patchelf("--print-needed", target).split()
        for elf in elves:
            for needed in patchelf("--print-needed", elf).split():
                if needed in renamed:
                    patchelf("--replace-needed", needed, renamed[needed], elf)
        (record,) = [n for n in names if n.endswith(".dist-info/RECORD")]
        added = [f"{libs.name}/{name}" for name in renamed.values()]
        licences = root / record.replace("RECORD", "licenses/libs")
        licences.mkdir(parents=True)
        for name in sorted(p.name for p in libs.iterdir()):
            package = debian_package(re.sub(r"-[0-9a-f]{8}(?=\.so)", "", name))
            if not (licences / f"{package}.copyright").exists():
                shutil.copyfile(f"/usr/share/doc/{package}/copyright", licences / f"{package}.copyright")
                added.append(f"{licences.relative_to(root).as_posix()}/{package}.copyright")
        order = [n for n in names if not n.endswith("/") and n != record] + added
        (root / record).write_text("\n".join([record_line(root, root / n) for n in order] + [f"{record},,", ""]))
        with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as z:
            for name in order + [record]:
                z.write(root / name, name)
    print(f"carry-libs: {wheel.name} now carries " + ", ".join(f"{k} as {v}" for k, v in renamed.items()))


if __name__ == "__main__":
    main(*sys.argv[1:])
