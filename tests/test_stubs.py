"""The type stubs describe the built module: mypy's stubtest compares every
name, signature and default of the stub with the module as imported; mypy
--strict and pyright, targeting Python 3.11, accept a caller that passes numpy
arrays to every float-array parameter and names every option, and report each
misspelt option of a second caller once; every public name documents itself in
the stub; and every option name the stub admits is one the module recognises."""
import ast
import inspect
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import _tessivor_core as tc

HERE = pathlib.Path(__file__).resolve().parent
STUB = HERE.parent / "py" / "_tessivor_core.pyi"
SAMPLES = HERE / "stub_samples"
GOOD, TYPOS = "every_option.py", "option_typos.py"
STUB_TREE = ast.parse(STUB.read_text(encoding="utf-8"))


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    """A folder holding a copy of the stub (as stubs/) and of both samples."""
    pytest.importorskip("mypy")
    pytest.importorskip("numpy")
    root = tmp_path_factory.mktemp("typing")
    (root / "stubs").mkdir()
    shutil.copy(STUB, root / "stubs" / "_tessivor_core.pyi")
    for name in (GOOD, TYPOS):
        shutil.copy(SAMPLES / name, root / name)
    return root


def run(args, cwd, **env):
    return subprocess.run(args, cwd=cwd, env=dict(os.environ, **env), capture_output=True, text=True, timeout=300)


def typo_lines():
    lines = (SAMPLES / TYPOS).read_text(encoding="utf-8").splitlines()
    return [n for n, line in enumerate(lines, 1) if line.endswith("# typo")]


# ---- stubtest ------------------------------------------------------------------

def test_stubtest_finds_the_stub_and_the_module_in_agreement(workdir):
    result = run([sys.executable, "-m", "mypy.stubtest", "--concise", "_tessivor_core"], workdir,
                 MYPYPATH=str(workdir / "stubs"))
    assert result.stdout.splitlines() == [], result.stdout + result.stderr


def stub_owned_functions():
    """(runtime owner, ast node) of every function and method of the stub."""
    for node in STUB_TREE.body:
        if isinstance(node, ast.FunctionDef):
            yield tc, node
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    yield getattr(tc, node.name), item


def test_run_time_signatures_show_the_stub_s_parameters_and_defaults():
    # What inspect.signature and help() show, without a type checker.
    compared = 0
    for owner, node in stub_owned_functions():
        if node.decorator_list:  # properties
            continue
        if node.name == "__new__":
            runtime = inspect.signature(owner)
        else:
            runtime = inspect.signature(getattr(owner, node.name))
        shown = [(p.name, "" if p.default is p.empty else repr(p.default))
                 for p in runtime.parameters.values() if p.name != "self"]
        params = [a for a in node.args.args if a.arg not in ("self", "cls")]
        defaults = [""] * (len(params) - len(node.args.defaults)) + [
            repr(ast.literal_eval(d)) for d in node.args.defaults]
        assert shown == [(a.arg, d) for a, d in zip(params, defaults)], node.name
        compared += 1
    assert compared == 50 - 4 + 20 + 1


def test_the_spelt_out_defaults_are_the_defaults_in_force():
    def scene(**color):
        s = tc.Scene(20, 10)
        s.add_text(1, 8, "a", 9, **color)
        s.add_math(5, 8, "$b$", 9, **color)
        s.add_image(bytes(range(16)), 2, 2, 0, 0, 10, 10)
        return s

    plain, black = scene(), scene(color=(0, 0, 0, 255))
    assert plain.to_svg() == black.to_svg() == plain.to_svg(dpi=200.0)
    assert plain.to_svg() != plain.to_svg(dpi=100.0)
    assert plain.to_pdf() == black.to_pdf() == plain.to_pdf(dpi=200.0)


# ---- the two sample callers under mypy and pyright ---------------------------------

@pytest.fixture(scope="module")
def mypy_errors(workdir):
    """(file, line) of every error mypy --strict reports over both samples."""
    result = run([sys.executable, "-m", "mypy", "--strict", "--python-version", "3.11", "--no-error-summary",
                  "--cache-dir", str(workdir / "mypy-cache"), GOOD, TYPOS], workdir, MYPYPATH=str(workdir / "stubs"))
    assert result.returncode in (0, 1), result.stdout + result.stderr  # 2 would be a crash
    errors = [line.split(":")[:2] for line in result.stdout.splitlines() if ": error:" in line]
    return [(name, int(line)) for name, line in errors], result.stdout


@pytest.fixture(scope="module")
def pyright_errors(workdir):
    """(file, line) of every error pyright (strict) reports over both samples."""
    pytest.importorskip("pyright")
    if shutil.which("node") is None:
        pytest.skip("pyright needs Node.js (Debian's nodejs)")
    (workdir / "pyrightconfig.json").write_text(json.dumps(
        {"pythonVersion": "3.11", "typeCheckingMode": "strict", "stubPath": "stubs"}))
    result = run([sys.executable, "-m", "pyright", "--outputjson", "--pythonpath", sys.executable, GOOD, TYPOS],
                 workdir, PYRIGHT_PYTHON_IGNORE_WARNINGS="1")
    try:
        report = json.loads(result.stdout)
    except json.JSONDecodeError:
        pytest.fail(f"pyright gave no report: {result.stdout}{result.stderr}")
    assert report["summary"]["filesAnalyzed"] == 2, report
    errors = [(pathlib.Path(d["file"]).name, d["range"]["start"]["line"] + 1)
              for d in report["generalDiagnostics"] if d["severity"] == "error"]
    return errors, json.dumps(report["generalDiagnostics"], indent=1)


@pytest.mark.parametrize("checker", ["mypy_errors", "pyright_errors"])
def test_checkers_accept_arrays_and_every_option_and_flag_each_typo_once(checker, request):
    errors, report = request.getfixturevalue(checker)
    assert [e for e in errors if e[0] == GOOD] == [], report
    assert sorted(line for name, line in errors if name == TYPOS) == typo_lines(), report


def test_the_stub_types_a_caller(workdir):
    """A type checker using the stub accepts good calls and flags bad ones."""
    (workdir / "caller.py").write_text(
        "import _tessivor_core as tc\n"
        "s = tc.Scene(100, 50)\n"
        "s.add_path([(0.0, 0.0), (10.0, 5.0)], stroke_color=(0, 0, 0, 255))\n"
        "png: bytes = s.to_png(dpi=96)\n"
        "layout = tc.solve_layout(100, 50, 1, 1, [])\n"
        "x1: float = layout.axes[0].plot.x1\n"
        "ticks: list[tuple[float, str]] = tc.nice_ticks(0, 1)\n"
        "svg: bytes = s.to_svg()\n"
        "s.add_text(0, 0, 'a', 10, color=(0, 0, 0))\n", encoding="utf-8")
    result = run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(workdir / "mypy-cache"), "caller.py"],
                 workdir, MYPYPATH=str(workdir / "stubs"))
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in errors] == ["8", "9"], result.stdout


def test_the_sample_caller_runs_against_the_module(workdir):
    # in a process of its own: it switches the math font set
    result = run([sys.executable, GOOD], workdir)
    assert result.returncode == 0, result.stderr


def test_the_typo_sample_misspells_each_option_parameter_once():
    options = option_parameters()
    misspelt = [(fn, kw) for fn, kw, _ in calls(TYPOS) if (fn, kw) in options]
    assert sorted(misspelt) == sorted(options)
    assert len(misspelt) == len(typo_lines())


# ---- what the samples cover, read from the stub ------------------------------------

def annotation_names(node):
    return {n.id for n in ast.walk(node) if isinstance(n, ast.Name)} if node is not None else set()


def literal_aliases():
    """Name -> the set of strings of every alias built from Literal[...] (and other such aliases)."""
    raw = {node.target.id: node.value for node in STUB_TREE.body
           if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and node.value is not None}

    def strings(expr):
        names = annotation_names(expr)
        if "Literal" not in names and not names & literal_names:
            return None
        found = {n.value for n in ast.walk(expr) if isinstance(n, ast.Constant) and isinstance(n.value, str)}
        for name in names & literal_names:
            found |= strings(raw[name])
        return found

    literal_names = {name for name, expr in raw.items() if "Literal" in annotation_names(expr)}
    literal_names |= {name for name, expr in raw.items() if annotation_names(expr) & literal_names}
    return {name: strings(raw[name]) for name in literal_names}


def stub_functions():
    """(function or method name, its ast node) for every def in the stub."""
    for node in STUB_TREE.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    yield item.name, item


def parameters_typed(aliases):
    return {(fn, arg.arg) for fn, node in stub_functions() for arg in node.args.args
            if annotation_names(arg.annotation) & aliases}


def option_parameters():
    return parameters_typed(set(literal_aliases()))


def calls(sample):
    """(called name, keyword, value node) for every keyword argument of every call in a sample."""
    tree = ast.parse((SAMPLES / sample).read_text(encoding="utf-8"))
    for node in ast.walk(tree):
        if isinstance(node, ast.Call):
            name = node.func.attr if isinstance(node.func, ast.Attribute) else getattr(node.func, "id", None)
            for kw in node.keywords:
                yield name, kw.arg, kw.value


def numpy_arrays(sample):
    """Names the sample binds to the result of a numpy call."""
    tree = ast.parse((SAMPLES / sample).read_text(encoding="utf-8"))
    return {node.targets[0].id for node in tree.body
            if isinstance(node, ast.Assign) and isinstance(node.targets[0], ast.Name)
            and isinstance(node.value, ast.Call) and "np" in annotation_names(node.value.func)}


def test_the_sample_passes_numpy_arrays_to_every_float_array_and_byte_table_parameter():
    arrays = parameters_typed({"_FloatArray", "_FloatSequence", "_ByteTable"})
    assert ("gaussian_kde", "samples") in arrays and ("contourf_image", "band_lut") in arrays
    names = numpy_arrays(GOOD)
    passed = {(fn, kw) for fn, kw, value in calls(GOOD) if isinstance(value, ast.Name) and value.id in names}
    assert sorted(arrays - passed) == []


def test_the_sample_names_every_option_parameter():
    options = option_parameters()
    assert ("add_path", "cap") in options and ("map_colors", "norm") in options and ("measure_math", "font") in options
    assert sorted(options - {(fn, kw) for fn, kw, _ in calls(GOOD)}) == []


# ---- the option names are the module's own ------------------------------------------

def svg_of(build):
    s = tc.Scene(20, 20)
    build(s)
    return s.to_svg()


def path_svg(**style):
    return svg_of(lambda s: s.add_path([(1, 1), (10, 10), (15, 2)], stroke_color=(0, 0, 0, 255),
                                       fill_color=(9, 9, 9, 255), **style))


def scale_colours(name):
    lut = bytes(b for i in range(256) for b in (i, i, i, 255))
    return tuple(tc.map_colors([-0.5, 0.05, 0.3, 0.7, 5.0, 50.0], lut, 0.1, 100.0, name))


# Each check turns every name of an option into something the module did with
# it; a name the module does not know falls back and repeats another's result.
RECOGNISED = {
    "_Cap": lambda name: path_svg(cap=name),
    "_Join": lambda name: path_svg(join=name),
    "_FillRule": lambda name: path_svg(fill_rule=name),
    "_Scale": scale_colours,
    "_Marker": lambda name: svg_of(lambda s: s.add_markers_xform([5], [5], 1, 0, 1, 0, name, 6, (0, 0, 0, 255))),
    "_InterpSpace": lambda name: tuple(tc.colormap_table_from_stops([(0.0, (0, 0, 0)), (1.0, (255, 255, 255))], name)),
    "_ColormapCategory": lambda name: tuple(tc.list_colormaps(name)),
    "_CvdKind": lambda name: tc.simulate_cvd((200, 40, 40), name),  # an unknown kind raises
    "_Font": lambda name: name,  # checked below
    "_BodyFont": lambda name: name,
    "_MathFontSet": lambda name: name,
}


def test_every_option_alias_is_checked():
    assert sorted(literal_aliases()) == sorted(RECOGNISED)


@pytest.mark.parametrize("alias", sorted(set(RECOGNISED) - {"_Font", "_BodyFont", "_MathFontSet"}))
def test_each_option_name_in_the_stub_does_something_of_its_own(alias):
    names = sorted(literal_aliases()[alias])
    results = [RECOGNISED[alias](name) for name in names]
    assert all(results), names
    assert len(set(results)) == len(names), names


def test_the_font_names_in_the_stub_are_the_module_s_selectors():
    aliases = literal_aliases()
    assert aliases["_BodyFont"] == {selector for selector, _ in tc.resolved_font_variants()}
    assert aliases["_Font"] == aliases["_BodyFont"] | {"math"}
    s = tc.Scene(10, 10)
    assert s.font_vmetrics(1000, "math") != s.font_vmetrics(1000, "body")
    assert aliases["_MathFontSet"] == {"sans", "stix"}
    before = tc.get_mathtext_fontset()
    try:
        for name in aliases["_MathFontSet"]:
            tc.set_mathtext_fontset(name)
            assert tc.get_mathtext_fontset() == name
    finally:
        tc.set_mathtext_fontset(before)


# ---- docstrings -----------------------------------------------------------------------

def stub_docstrings():
    """Qualified name -> docstring of every class, function, method and property of the stub."""
    docs = {}
    for node in STUB_TREE.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            docs[node.name] = ast.get_docstring(node)
        if isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    docs[f"{node.name}.{item.name}"] = ast.get_docstring(item)
    return docs


def public_runtime_names():
    names = list(tc.__all__)
    for cls in (tc.Scene, tc.Rect, tc.AxesLayout, tc.Layout):
        names += [f"{cls.__name__}.{name}" for name, _ in inspect.getmembers(cls) if not name.startswith("_")]
    return names


def test_every_public_name_has_a_docstring_in_the_stub():
    docs = stub_docstrings()
    names = public_runtime_names()
    assert len(names) == 50 + 20 + 6 + 8 + 3
    assert [name for name in names if not (docs.get(name) or "").strip()] == []
    assert docs["Scene.__new__"]


def test_run_time_docstrings_give_the_ranges_the_stub_gives():
    docs = stub_docstrings()
    assert "alpha (0 to 1)" in docs["colormap_rgba_lut"]
    assert "alpha value (0 to 1)" in tc.colormap_rgba_lut.__doc__


def test_docstrings_say_what_the_terse_runtime_ones_leave_out():
    # these have only their signature line at run time
    docs = stub_docstrings()
    for name in ["histogram", "hist2d", "hexbin", "gaussian_kde", "contour_lines", "contourf_image", "map_colors"]:
        assert not (getattr(tc, name).__doc__ or "").strip()
        assert len(docs[name].split()) >= 20, name
