"""scripts/install-deps against stand-ins for apt, dpkg and sudo: the package
lists are refreshed at most once per run, an optional package that cannot be
installed is named once, without a refresh that every later run would repeat,
a user without root is told what is installed before sudo asks, and a user
that sudo would not let in is told what an administrator runs instead of being
asked for a password to no end."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
REQUIRED = "qpdf"  # one of the test packages the script must install
OPTIONAL = ["chromium", "fonts-dejavu-core", "fonts-noto-cjk", "fonts-wqy-zenhei"]

# The stand-ins read their answers from the environment: MISSING packages are
# not installed, UNOFFERED ones have no candidate, BROKEN ones fail to
# install; apt-get writes each call to LOG, and the frontend setting it was
# given to FRONTENDS. id answers FAKE_UID and FAKE_GROUPS when set. sudo -n
# succeeds only when SUDO_NOPASSWD is set; otherwise sudo prompts as Debian's
# does and, as its env_reset does, drops DEBIAN_FRONTEND.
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
echo "${DEBIAN_FRONTEND:-unset}" >> "$FRONTENDS"
for pkg; do case " $BROKEN " in *" $pkg "*) exit 100 ;; esac; done
""",
    "sudo": """if [ "$1" = -n ]; then
  [ -n "$SUDO_NOPASSWD" ] || { echo "sudo: a password is required" >&2; exit 1; }
  shift
else
  echo "[sudo] password for tester:" >&2
fi
exec env -u DEBIAN_FRONTEND "$@"
""",
    "id": """[ -n "$FAKE_UID" ] && [ "$1" = -u ] && { echo "$FAKE_UID"; exit 0; }
[ -n "$FAKE_GROUPS" ] && [ "$1" = -nG ] && { echo "$FAKE_GROUPS"; exit 0; }
exec /usr/bin/id "$@"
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
    frontends = tmp_path / "frontends.log"

    def run(missing=(), unoffered=(), broken=(), have_lists=True, uid="", groups="tester sudo", nopasswd=False,
            status=0):
        (lists / "deb_dists_main_binary-amd64_Packages").unlink(missing_ok=True)
        if have_lists:
            (lists / "deb_dists_main_binary-amd64_Packages").touch()
        log.write_text("")
        frontends.write_text("")
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", PYTHON="python3", VENV=str(venv_python.parents[1]),
                   MISSING=" ".join(missing), UNOFFERED=" ".join(unoffered), BROKEN=" ".join(broken),
                   LISTS=str(lists), LOG=str(log), FRONTENDS=str(frontends), FAKE_UID=uid, FAKE_GROUPS=groups,
                   SUDO_NOPASSWD="1" if nopasswd else "")
        env.pop("DEBIAN_FRONTEND", None)
        # One stream for both, in the order the user sees them.
        done = subprocess.run(["bash", ROOT / "scripts" / "install-deps", "test"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        assert done.returncode == status, done.stdout
        run.frontends = frontends.read_text().split()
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


@pytest.mark.parametrize("uid", ["0", "1000"], ids=["root", "user"])
@pytest.mark.parametrize("have_lists", [True, False], ids=["lists", "no lists"])
def test_the_packages_are_named_before_sudo_asks_and_apt_runs_without_questions(run, uid, have_lists):
    missing = [REQUIRED, "chromium", "fonts-noto-cjk"]
    calls, out = run(missing, have_lists=have_lists, uid=uid)
    lines = out.splitlines()
    announced = [i for i, line in enumerate(lines) if "Debian packages to install:" in line]
    assert len(announced) == 1, out
    assert all(pkg in lines[announced[0]] for pkg in missing), out
    prompts = [i for i, line in enumerate(lines) if line.startswith("[sudo] password")]
    if uid != "0":
        assert prompts and announced[0] < prompts[0], out
        assert any("sudo" in line and "password" in line for line in lines[:prompts[0]] if "install-deps:" in line), out
    else:
        assert not prompts, out
    # Every install reached apt with the non-interactive frontend, through sudo too.
    installs = [c for c in calls if c.startswith("install")]
    assert installs and run.frontends == ["noninteractive"] * len(installs), (calls, run.frontends)


@pytest.mark.parametrize("missing, status", [
    ([REQUIRED, "chromium"], 1),  # nothing can be built: stop
    (["chromium", "fonts-noto-cjk"], 0),  # the tests that need them skip
], ids=["required missing", "optional missing"])
def test_a_user_sudo_would_not_let_in_is_told_what_an_administrator_runs(run, missing, status):
    calls, out = run(missing, uid="1000", groups="tester users", status=status)
    assert calls == [] and "[sudo] password" not in out, out
    commands = [line.strip() for line in out.splitlines() if line.startswith("    apt-get install")]
    assert commands == ["apt-get install -y --no-install-recommends " + " ".join(missing)], out
    assert "sudo would not let you in" in out


def test_a_user_sudo_lets_in_without_a_password_installs_outside_the_sudo_group(run):
    calls, out = run([REQUIRED], uid="1000", groups="tester", nopasswd=True)
    assert calls == ["update -qq", f"install -y -q --no-install-recommends {REQUIRED}"], out
