"""scripts/install-deps against stand-ins for apt and dpkg: the package lists
are refreshed at most once per run, and an optional package that cannot be
installed is named once, without a refresh that every later run would repeat."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
REQUIRED = "qpdf"  # one of the test packages the script must install
OPTIONAL = ["chromium", "fonts-dejavu-core", "fonts-noto-cjk", "fonts-wqy-zenhei"]

# The stand-ins read their answers from the environment: MISSING packages are
# not installed, UNOFFERED ones have no candidate, BROKEN ones fail to
# install; apt-get writes each call to LOG.
STUBS = {
    "dpkg-query": """
for pkg; do :; done
case " $MISSING " in *" $pkg "*) exit 1 ;; esac
printf 'install ok installed'
""",
    "apt-cache": """
shift  # policy
for pkg; do
  echo "$pkg:"
  case " $UNOFFERED " in *" $pkg "*) echo "  Candidate: (none)" ;; *) echo "  Candidate: 1.0" ;; esac
done
""",
    "apt-config": """echo "lists='$LISTS/'"
""",
    "apt-get": """
echo "$*" >> "$LOG"
[ "$1" = install ] || exit 0
for pkg; do case " $BROKEN " in *" $pkg "*) exit 100 ;; esac; done
""",
    "sudo": """exec "$@"
""",
}


@pytest.fixture
def run(tmp_path):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for name, body in STUBS.items():
        (bin_dir / name).write_text("#!/bin/sh\n" + body)
        (bin_dir / name).chmod(0o755)
    # A virtual environment that has every Python requirement: the script
    # then installs nothing with pip.
    venv_python = tmp_path / "venv" / "bin" / "python"
    venv_python.parent.mkdir(parents=True)
    venv_python.write_text("#!/bin/sh\nexit 0\n")
    venv_python.chmod(0o755)
    lists = tmp_path / "lists"
    lists.mkdir()
    log = tmp_path / "apt.log"

    def run(missing=(), unoffered=(), broken=(), have_lists=True):
        (lists / "deb_dists_main_binary-amd64_Packages").unlink(missing_ok=True)
        if have_lists:
            (lists / "deb_dists_main_binary-amd64_Packages").touch()
        log.write_text("")
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", PYTHON="python3", VENV=str(venv_python.parents[1]),
                   MISSING=" ".join(missing), UNOFFERED=" ".join(unoffered), BROKEN=" ".join(broken),
                   LISTS=str(lists), LOG=str(log))
        done = subprocess.run(["bash", ROOT / "scripts" / "install-deps", "test"], env=env, capture_output=True,
                              text=True, timeout=60)
        assert done.returncode == 0, done.stderr + done.stdout
        return log.read_text().splitlines(), done.stdout

    return run


# What is missing, unoffered and broken; whether package lists exist; the
# apt-get calls expected and the optional packages named as skipped.
CASES = [
    ("all there", [], [], [], True, [], []),
    ("optional not offered: no refresh", OPTIONAL, ["chromium", "fonts-wqy-zenhei"], [], True,
     ["install -y -q --no-install-recommends fonts-dejavu-core fonts-noto-cjk"], ["chromium", "fonts-wqy-zenhei"]),
    ("required and optional missing: one refresh", [REQUIRED, "chromium", "fonts-noto-cjk"], ["fonts-noto-cjk"],
     [], True,
     ["update -qq", f"install -y -q --no-install-recommends {REQUIRED}",
      "install -y -q --no-install-recommends chromium"], ["fonts-noto-cjk"]),
    ("no package lists: one refresh", ["chromium"], [], [], False,
     ["update -qq", "install -y -q --no-install-recommends chromium"], []),
    ("no package lists, required missing: one refresh", [REQUIRED, "chromium"], [], [], False,
     ["update -qq", f"install -y -q --no-install-recommends {REQUIRED}",
      "install -y -q --no-install-recommends chromium"], []),
    ("optional offered but broken: named once", ["chromium", "fonts-noto-cjk"], [], ["chromium"], True,
     ["install -y -q --no-install-recommends chromium fonts-noto-cjk",
      "install -y -q --no-install-recommends chromium",
      "install -y -q --no-install-recommends fonts-noto-cjk"], ["chromium"]),
]


@pytest.mark.parametrize("case, missing, unoffered, broken, have_lists, apt_calls, named_once", CASES,
                         ids=[c[0] for c in CASES])
def test_lists_are_refreshed_at_most_once_and_a_missing_optional_package_is_named_once(
        run, case, missing, unoffered, broken, have_lists, apt_calls, named_once):
    # Twice, as the later targets of one make command run it again.
    for _ in range(2):
        calls, out = run(missing, unoffered, broken, have_lists)
        assert calls == apt_calls, out
        named = [word.rstrip(";") for line in out.splitlines() if "will skip" in line for word in line.split()]
        assert sorted(w for w in named if w in OPTIONAL) == sorted(named_once), out
