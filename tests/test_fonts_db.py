"""The host font database, each case in a fresh process (it is built once per process)."""
import os
import pathlib
import random

import pytest

from child_process import run_fresh
from text_fixtures import FONTS, fonts_conf, make_font, write_font

RESOLVE = "result = [tc.resolved_font_name(), tc.resolved_font_variants()[0][1]]"


def resolve(families, env, unset=(), extra=""):
    result, out, err = run_fresh(f"{extra}\ntc.set_sans_serif({families!r})\n{RESOLVE}", env=env, unset=unset)
    assert out == "" and err == ""
    return tuple(result)


def host_has_dejavu():
    return any(pathlib.Path("/usr/share/fonts").rglob("DejaVuSans.ttf"))


def test_fontconfig_file_is_the_only_configuration(tmp_path):
    write_font(tmp_path / "fonts" / "fixture.ttf", family="Fixture Sans")
    conf = fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"])
    env = {"FONTCONFIG_FILE": str(conf)}
    assert resolve(["Fixture Sans"], env) == ("Fixture Sans", "FixtureSans-Regular")
    # Host fonts of /etc/fonts/fonts.conf are not seen.
    assert resolve(["DejaVu Sans"], env) == ("Liberation Sans", "LiberationSans-Regular")
    # Liberation Sans is always in the database (its own name-table PostScript name).
    assert resolve(["Liberation Sans"], env) == ("Liberation Sans", "LiberationSans")


def test_names_are_matched_case_sensitively(tmp_path):
    write_font(tmp_path / "fonts" / "fixture.ttf", family="Fixture Sans")
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    assert resolve(["fixture sans", "FIXTURE SANS"], env)[0] == "Liberation Sans"


@pytest.mark.skipif(not host_has_dejavu(), reason="host has no DejaVu Sans under /usr/share/fonts")
def test_system_configuration_without_home(tmp_path):
    assert resolve(["DejaVu Sans"], {}, unset=("HOME", "XDG_CONFIG_HOME", "FONTCONFIG_FILE"))[0] == "DejaVu Sans"


def test_user_configuration_under_xdg_config_home(tmp_path):
    write_font(tmp_path / "userfonts" / "user.ttf", family="User Sans")
    fonts_conf(tmp_path / "config" / "fontconfig" / "fonts.conf", dirs=[tmp_path / "userfonts"])
    env = {"XDG_CONFIG_HOME": str(tmp_path / "config"), "HOME": str(tmp_path / "home")}
    assert resolve(["User Sans"], env, unset=("FONTCONFIG_FILE",))[0] == "User Sans"


def test_without_dir_the_fallback_directories_are_scanned(tmp_path):
    write_font(tmp_path / "home" / ".fonts" / "a.ttf", family="Home Fonts Sans")
    write_font(tmp_path / "home" / ".local" / "share" / "fonts" / "b.otf", family="Local Share Sans")
    conf = fonts_conf(tmp_path / "fonts.conf")
    env = {"FONTCONFIG_FILE": str(conf), "HOME": str(tmp_path / "home")}
    assert resolve(["Home Fonts Sans"], env)[0] == "Home Fonts Sans"
    assert resolve(["Local Share Sans"], env)[0] == "Local Share Sans"
    if host_has_dejavu():
        assert resolve(["DejaVu Sans"], env)[0] == "DejaVu Sans"


def test_includes_and_prefixes(tmp_path):
    write_font(tmp_path / "data" / "fonts" / "xdg.ttf", family="Xdg Sans")
    write_font(tmp_path / "conf" / "rel" / "rel.ttf", family="Relative Sans")
    write_font(tmp_path / "home" / "tilde" / "t.ttf", family="Tilde Sans")
    (tmp_path / "conf" / "conf.d").mkdir(parents=True)
    (tmp_path / "conf" / "conf.d" / "10-rel.conf").write_text(
        '<fontconfig><dir prefix="relative">../rel</dir></fontconfig>')
    (tmp_path / "conf" / "conf.d" / "README").write_text("<fontconfig><dir>/nonexistent</dir>")  # not *.conf
    (tmp_path / "conf" / "conf.d" / "20-bad.conf").write_text("<fontconfig><dir>/x</dir")  # malformed: skipped
    (tmp_path / "conf" / "fonts.conf").write_text(
        '<fontconfig><include prefix="relative">conf.d</include><dir prefix="xdg">fonts</dir>'
        '<dir>~/tilde</dir><include ignore_missing="yes">missing.conf</include>'
        '<include prefix="relative">fonts.conf</include></fontconfig>')
    env = {"FONTCONFIG_FILE": str(tmp_path / "conf" / "fonts.conf"), "XDG_DATA_HOME": str(tmp_path / "data"),
           "HOME": str(tmp_path / "home")}
    for family in ("Xdg Sans", "Relative Sans", "Tilde Sans"):
        assert resolve([family], env)[0] == family
    # Without HOME the "~" directory is skipped, and no fallback directory is scanned either.
    del env["HOME"]
    assert resolve(["Tilde Sans"], env, unset=("HOME",))[0] == "Liberation Sans"
    assert resolve(["Xdg Sans"], env, unset=("HOME",))[0] == "Xdg Sans"


def test_extensions_are_matched_exactly(tmp_path):
    for name, family in (("upper.TTF", "Upper Sans"), ("mixed.Ttf", "Mixed Sans"), ("web.woff", "Woff Sans"),
                         ("col.otc", "Otc Sans"), ("plain", "Plain Sans")):
        write_font(tmp_path / "fonts" / name, family=family)
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    found = run_fresh("result = []\nfor f in ['Upper Sans', 'Mixed Sans', 'Woff Sans', 'Otc Sans', 'Plain Sans']:\n"
                      "    tc.set_sans_serif([f]); result.append(tc.resolved_font_name())", env=env)[0]
    assert found == ["Upper Sans", "Liberation Sans", "Liberation Sans", "Otc Sans", "Liberation Sans"]


def test_links_are_followed_and_loops_end(tmp_path):
    fonts = tmp_path / "fonts"
    write_font(tmp_path / "elsewhere" / "real.ttf", family="Linked Sans")
    (fonts / "sub").mkdir(parents=True)
    os.symlink(tmp_path / "elsewhere" / "real.ttf", fonts / "sub" / "link.ttf")
    os.symlink(fonts, fonts / "sub" / "loop")
    os.symlink(fonts / "sub", fonts / "sub" / "self")
    os.symlink(tmp_path / "nowhere", fonts / "dangling.ttf")
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[fonts, fonts / "sub", fonts]))}
    assert resolve(["Linked Sans"], env)[0] == "Linked Sans"


def test_deleted_file_gives_nothing_and_the_next_family_wins(tmp_path):
    gone = write_font(tmp_path / "fonts" / "gone.ttf", family="Gone Sans")
    write_font(tmp_path / "fonts" / "kept.ttf", family="Kept Sans")
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, _ = run_fresh(
        "tc.set_sans_serif(['Kept Sans'])\nfirst = tc.resolved_font_name()\n"
        f"import os; os.remove({str(gone)!r})\n"
        "tc.set_sans_serif(['Gone Sans', 'Kept Sans'])\nresult = [first, tc.resolved_font_name()]", env=env)
    assert result == ["Kept Sans", "Kept Sans"]


def test_every_set_empties_the_cache(tmp_path):
    kept = write_font(tmp_path / "fonts" / "kept.ttf", family="Kept Sans")
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, _ = run_fresh(
        "tc.set_sans_serif(['Kept Sans'])\nfirst = tc.resolved_font_name()\n"
        f"import os; os.remove({str(kept)!r})\n"
        "cached = tc.resolved_font_name()\n"
        "tc.set_sans_serif(['Kept Sans'])\nresult = [first, cached, tc.resolved_font_name()]", env=env)
    assert result == ["Kept Sans", "Kept Sans", "Liberation Sans"]


def test_shrunk_file_is_loaded_without_crashing(tmp_path):
    font = write_font(tmp_path / "fonts" / "shrinks.ttf", family="Shrinking Sans")
    write_font(tmp_path / "fonts" / "other.ttf", family="Other Sans")
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, _ = run_fresh(
        "tc.set_sans_serif(['Other Sans'])\ntc.resolved_font_name()\n"
        f"open({str(font)!r}, 'r+b').truncate(40)\n"
        "tc.set_sans_serif(['Shrinking Sans'])\nresult = [tc.resolved_font_name(), len(tc.body_font_bytes())]",
        env=env)
    assert result == ["Shrinking Sans", 40]


def test_style_and_weight_matching(tmp_path):
    d = tmp_path / "fonts"
    write_font(d / "r.ttf", family="Styled", style="Regular", ps_name="Styled-Regular")
    write_font(d / "b.ttf", family="Styled", style="Bold", weight=700, ps_name="Styled-Bold")
    write_font(d / "c.ttf", family="Styled", style="Condensed Italic", italic=True, width=3,
               ps_name="Styled-CondensedItalic")
    write_font(d / "o.ttf", family="Styled", style="Semibold Oblique", weight=600, oblique=True, ps_name="Styled-SemiboldOblique")
    write_font(d / "u.ttf", family="Upright Only", style="Light", weight=300, ps_name="UprightOnly-Light")
    write_font(d / "t.ttf", family="Legacy Name", typographic_family="Typo Family", ps_name="TypoFamily-Regular")
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[d]))}
    result, _, _ = run_fresh(
        "result = []\nfor fams in (['Styled'], ['Upright Only'], ['Typo Family'], ['Legacy Name']):\n"
        "    tc.set_sans_serif(fams); result.append([tc.resolved_font_name()] + "
        "[v[1] for v in tc.resolved_font_variants()])", env=env)
    assert result == [
        # the italic request finds the normal-width oblique before the condensed italic
        ["Styled", "Styled-Regular", "Styled-Bold", "Styled-SemiboldOblique", "Styled-SemiboldOblique"],
        ["Upright Only"] + ["UprightOnly-Light"] * 4,
        ["Typo Family"] + ["TypoFamily-Regular"] * 4,
        ["Liberation Sans", "LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
         "LiberationSans-BoldItalic"],
    ]


def test_nothing_written_nothing_printed(tmp_path):
    cache = tmp_path / "cache"
    cache.mkdir()
    write_font(tmp_path / "fonts" / "a.ttf", family="Quiet Sans")
    (tmp_path / "fonts" / "broken.ttf").write_bytes(b"\x00\x01\x00\x00garbage")
    (tmp_path / "fonts.conf").write_text(
        f'<fontconfig><cachedir>{cache}</cachedir><cachedir prefix="xdg">fontconfig</cachedir>'
        f'<dir>{tmp_path / "fonts"}</dir><include>/does/not/exist.conf</include></fontconfig>')
    env = {"FONTCONFIG_FILE": str(tmp_path / "fonts.conf"), "XDG_CACHE_HOME": str(cache), "HOME": str(tmp_path)}
    before = sorted(p.name for p in tmp_path.rglob("*"))
    assert resolve(["Quiet Sans"], env) == ("Quiet Sans", "QuietSans-Regular")
    assert sorted(p.name for p in tmp_path.rglob("*")) == before


def test_malformed_font_files_are_skipped(tmp_path):
    """Bounded fuzz: truncated, bit-flipped and random files beside a good one."""
    rng = random.Random(4)
    good = make_font(family="Survivor Sans")
    liberation = (FONTS / "LiberationSans-Regular.ttf").read_bytes()[:4096]
    d = tmp_path / "fonts"
    d.mkdir()
    for i in range(60):
        base = bytearray(good if i % 3 else liberation)
        kind = i % 4
        if kind == 0:
            data = base[:rng.randrange(len(base))]
        elif kind == 1:
            for _ in range(rng.randrange(1, 40)):
                base[rng.randrange(min(len(base), 400))] = rng.randrange(256)
            data = base
        elif kind == 2:
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(200)))
        else:
            data = b"ttcf\x00\x01\x00\x00" + rng.randrange(1, 2**32).to_bytes(4, "big") + bytes(base[:300])
        (d / f"bad{i:02}.ttf").write_bytes(bytes(data))
    (d / "z-good.ttf").write_bytes(good)
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[d]))}
    assert resolve(["Survivor Sans"], env)[0] == "Survivor Sans"


def test_malformed_configurations_are_skipped(tmp_path):
    """Bounded fuzz: damaged, random and self-including configuration files."""
    rng = random.Random(11)
    write_font(tmp_path / "fonts" / "a.ttf", family="Configured Sans")
    good = (f'<?xml version="1.0"?><fontconfig><dir>{tmp_path / "fonts"}</dir>'
            '<include ignore_missing="yes">conf.d</include><match><test name="family"><string>x</string></test>'
            '</match></fontconfig>').encode()
    confd = tmp_path / "conf.d"
    confd.mkdir()
    for i in range(40):
        data = bytearray(good)
        if i % 3 == 0:
            data = data[:rng.randrange(len(data))]
        elif i % 3 == 1:
            for _ in range(rng.randrange(1, 10)):
                data[rng.randrange(len(data))] = rng.randrange(256)
        else:
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(300)))
        (confd / f"{i:02}-fuzz.conf").write_bytes(bytes(data))
    (confd / "99-loop.conf").write_text(f"<fontconfig><include>{confd}</include>"
                                        f"<include>{tmp_path / 'fonts.conf'}</include></fontconfig>")
    (tmp_path / "fonts.conf").write_text(
        f'<fontconfig><dir>{tmp_path / "fonts"}</dir><include>{confd}</include>'
        '<!DOCTYPE x [<!ENTITY a "aaaaaaaaaa">]></fontconfig>')
    env = {"FONTCONFIG_FILE": str(tmp_path / "fonts.conf")}
    # The last file is malformed (a DOCTYPE inside the root): nothing of it counts, so no
    # directory is named and the fallback directories are scanned instead.
    assert resolve(["Configured Sans"], env)[0] == "Liberation Sans"
    (tmp_path / "fonts.conf").write_text(
        f'<fontconfig><dir>{tmp_path / "fonts"}</dir><include>{confd}</include></fontconfig>')
    assert resolve(["Configured Sans"], env)[0] == "Configured Sans"


def test_body_face_from_a_collection(tmp_path):
    import io
    from fontTools.ttLib import TTCollection, TTFont
    collection = TTCollection()
    collection.fonts = [TTFont(io.BytesIO(make_font(family="Coll Other", chars="xyz ", hhea=(900, -100, 0),
                                                    advance=500))),
                        TTFont(io.BytesIO(make_font(family="Coll Sans", chars="xyz ", hhea=(700, -300, 0),
                                                    advance=600)))]
    (tmp_path / "fonts").mkdir()
    path = tmp_path / "fonts" / "both.ttc"
    collection.save(str(path))
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, _ = run_fresh(
        "tc.set_sans_serif(['Coll Sans'])\ns = tc.Scene(1, 1)\n"
        "result = [tc.resolved_font_name(), tc.body_font_bytes().hex(), s.font_vmetrics(1000), "
        "s.measure_text('xy', 1000)]", env=env)
    # The whole collection is handed out; the second face is the one measured.
    assert result == ["Coll Sans", path.read_bytes().hex(), [700.0, 300.0, 0.0], 1200.0]


@pytest.mark.parametrize("env, conf_dirs", [
    # An empty variable is an unset one: nothing is read relative to the working directory.
    ({"XDG_CONFIG_HOME": "", "HOME": "{home}"}, None),
    ({"HOME": ""}, None),
    ({"XDG_DATA_HOME": "", "HOME": "{home}"}, '<dir prefix="xdg">fonts</dir>'),
])
def test_empty_directory_variables_are_unset(tmp_path, env, conf_dirs):
    cwd, home = tmp_path / "cwd", tmp_path / "home"
    write_font(cwd / "fonts" / "cwd.ttf", family="Cwd Sans")
    write_font(home / ".local" / "share" / "fonts" / "h.ttf", family="Home Data Sans")
    for conf in (cwd / "fontconfig" / "fonts.conf", cwd / ".config" / "fontconfig" / "fonts.conf"):
        fonts_conf(conf, dirs=[cwd / "fonts"])
    env = {k: v.format(home=home) for k, v in env.items()}
    unset = ("FONTCONFIG_FILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME")
    if conf_dirs:
        (tmp_path / "fonts.conf").write_text(f"<fontconfig>{conf_dirs}</fontconfig>")
        env["FONTCONFIG_FILE"] = str(tmp_path / "fonts.conf")
    result, _, _ = run_fresh(
        "result = []\nfor f in ['Cwd Sans', 'Home Data Sans']:\n"
        "    tc.set_sans_serif([f]); result.append(tc.resolved_font_name())",
        env=env, unset=[u for u in unset if u not in env], cwd=cwd)
    assert result[0] == "Liberation Sans"
    if conf_dirs:
        assert result[1] == "Home Data Sans"
