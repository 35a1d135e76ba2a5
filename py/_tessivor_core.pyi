# Type stubs of the extension module _tessivor_core, installed beside it.
# Checked against the built module by mypy's stubtest (tests/test_stubs.py).
from collections.abc import Sequence
from typing import final

from typing_extensions import Buffer, Self, TypeAlias

# An RGBA colour: four integers 0-255, straight alpha.
_Color: TypeAlias = tuple[int, int, int, int]
_RGB: TypeAlias = tuple[int, int, int]
_FloatTriple: TypeAlias = tuple[float, float, float]
# A one-dimensional float64 buffer (copied at once), or any sequence of numbers.
_FloatArray: TypeAlias = Buffer | Sequence[float]
_ByteTable: TypeAlias = bytes | bytearray | Sequence[int]

__version__: str

__all__ = [
    "Scene", "Rect", "AxesLayout", "Layout",
    "nice_ticks", "cube_screen_bbox", "project3d", "solve_layout", "data_range", "positive_range", "paired_range",
    "offset_range", "histogram", "map_colors", "scenes_to_gif", "scenes_to_apng",
    "set_sans_serif", "get_sans_serif", "set_mathtext_fontset", "get_mathtext_fontset", "resolved_font_name",
    "resolved_font_variants", "body_font_bytes",
    "contour_lines", "contourf_image", "hist2d", "gaussian_kde", "hexbin",
    "colormap_table", "colormap_table_from_stops", "categorical_palette", "list_colormaps", "list_palettes",
    "colormap_rgba_lut", "srgb_to_oklab", "oklab_to_srgb", "srgb_to_oklch", "oklch_to_srgb", "srgb_to_lab",
    "lab_to_srgb", "srgb_to_xyz", "xyz_to_srgb", "srgb_to_linear", "linear_to_srgb", "srgb_to_cam16ucs",
    "cam16ucs_to_srgb", "cam16ucs_distance", "simulate_cvd", "cvd_safety_ratio", "perceptual_uniformity",
]

@final
class Scene:
    def __new__(cls, width: float, height: float) -> Self: ...
    def add_path(
        self,
        points: Sequence[tuple[float, float]],
        stroke_color: _Color | None = None,
        stroke_width: float = 1.0,
        fill_color: _Color | None = None,
        close: bool = False,
        dash: Sequence[float] | None = None,
        cap: str = "butt",
        join: str = "round",
        fill_rule: str = "nonzero",
    ) -> None: ...
    def add_band_xform(
        self,
        seq: _FloatArray,
        lo: _FloatArray,
        hi: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        fill_color: _Color,
        swap_axes: bool = False,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None: ...
    def add_line_xform(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        stroke_color: _Color,
        stroke_width: float = 1.0,
        dash: Sequence[float] | None = None,
        cap: str = "round",
        join: str = "round",
        simplify: bool = True,
        simplify_threshold: float = 0.1,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None: ...
    def add_markers_xform(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        marker: str,
        diameter: float,
        fill_color: _Color,
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None: ...
    def add_markers_xform_colored(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        marker: str,
        diameter: float,
        colors: Sequence[_Color],
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None: ...
    def add_colormapped_image(
        self,
        values: _FloatArray,
        width: int,
        height: int,
        vmin: float,
        vmax: float,
        lut: _ByteTable,
        origin_upper: bool,
        x: float,
        y: float,
        w: float,
        h: float,
        norm: str = "linear",
        flip_x: bool = False,
    ) -> None: ...
    def add_text(self, x: float, y: float, text: str, size: float, color: _Color = ..., font: str = "body") -> None: ...
    def add_math(self, x: float, y: float, text: str, size: float, color: _Color = ..., font: str = "body") -> None: ...
    def measure_math(self, text: str, size: float, font: str = "body") -> _FloatTriple: ...
    def missing_glyphs(self, text: str, font: str = "body") -> list[str]: ...
    def math_unknown_commands(self, text: str, size: float, font: str = "body") -> list[str]: ...
    def add_image(
        self,
        rgba: _ByteTable,
        width: int,
        height: int,
        x: float,
        y: float,
        w: float,
        h: float,
        flip_x: bool = False,
        flip_y: bool = False,
    ) -> None: ...
    def begin_group(
        self,
        a: float,
        b: float,
        c: float,
        d: float,
        e: float,
        f: float,
        clip: tuple[float, float, float, float] | None = None,
        opacity: float = 1.0,
        clip_circle: _FloatTriple | None = None,
    ) -> None: ...
    def end_group(self) -> None: ...
    def measure_text(self, text: str, size: float, font: str = "body") -> float: ...
    def font_vmetrics(self, size: float, font: str = "body") -> _FloatTriple: ...
    def text_decorations(self, size: float, font: str = "body") -> tuple[float, float, float, float]: ...
    def to_pdf(self, tagged: bool = False, title: str | None = None, alt: str | None = None, dpi: float = ...) -> bytes: ...
    def to_svg(self, dpi: float = ...) -> str: ...
    def to_png(self, dpi: float = 200.0, transparent: bool = False) -> bytes: ...

@final
class Rect:
    @property
    def x(self) -> float: ...
    @property
    def y(self) -> float: ...
    @property
    def w(self) -> float: ...
    @property
    def h(self) -> float: ...
    @property
    def x1(self) -> float: ...
    @property
    def y1(self) -> float: ...

@final
class AxesLayout:
    @property
    def cell(self) -> Rect: ...
    @property
    def plot(self) -> Rect: ...
    @property
    def title(self) -> Rect: ...
    @property
    def xlabel(self) -> Rect: ...
    @property
    def ylabel(self) -> Rect: ...
    @property
    def x_tick(self) -> Rect: ...
    @property
    def y_tick(self) -> Rect: ...
    @property
    def cbar(self) -> Rect: ...

@final
class Layout:
    @property
    def axes(self) -> list[AxesLayout]: ...
    @property
    def suptitle(self) -> Rect: ...
    @property
    def legend(self) -> Rect: ...

# Layout, ticks and 3D projection
def nice_ticks(vmin: float, vmax: float, max_ticks: int = 7) -> list[tuple[float, str]]: ...
def cube_screen_bbox(elev: float, azim: float) -> tuple[float, float, float, float]: ...
def project3d(
    xs: _FloatArray,
    ys: _FloatArray,
    zs: _FloatArray,
    elev: float,
    azim: float,
    xmin: float,
    xspan: float,
    ymin: float,
    yspan: float,
    zmin: float,
    zspan: float,
    ccx: float,
    ccy: float,
    scx: float,
    scy: float,
    scale: float,
) -> tuple[list[float], list[float], list[float]]: ...
def solve_layout(
    width: float,
    height: float,
    nrows: int,
    ncols: int,
    cells: Sequence[tuple[float, float, float, float, float, float, float, float, float]],
    outer_margin: float = 5.0,
    hspace: float = 0.0,
    wspace: float = 0.0,
    suptitle_h: float = 0.0,
    legend_w: float = 0.0,
    spans: Sequence[tuple[int, int, int, int]] | None = None,
    width_ratios: Sequence[float] | None = None,
    height_ratios: Sequence[float] | None = None,
) -> Layout: ...

# Data ranges and analysis
def data_range(values: _FloatArray) -> tuple[float, float] | None: ...
def positive_range(values: _FloatArray) -> tuple[float, float] | None: ...
def paired_range(xs: _FloatArray, ys: _FloatArray) -> tuple[tuple[float, float], tuple[float, float]] | None: ...
def offset_range(values: _FloatArray, offsets: _FloatArray, two_sided: bool = True) -> tuple[float, float] | None: ...
def histogram(
    values: _FloatArray, bins: int, range: tuple[float, float] | None = None, density: bool = False
) -> tuple[list[float], list[float]]: ...
def hist2d(
    xs: _FloatArray, ys: _FloatArray, nx: int, ny: int, xlo: float, xhi: float, ylo: float, yhi: float
) -> list[float]: ...
def hexbin(
    xs: _FloatArray, ys: _FloatArray, gridsize: int, xlo: float, xhi: float, ylo: float, yhi: float
) -> tuple[list[_FloatTriple], float, float]: ...
def gaussian_kde(samples: Sequence[float], grid: Sequence[float], bandwidth: float) -> list[float]: ...
def contour_lines(
    values: _FloatArray, w: int, h: int, levels: _FloatArray
) -> list[tuple[int, bool, list[tuple[float, float]]]]: ...
def contourf_image(
    values: _FloatArray, w: int, h: int, edges: _FloatArray, band_lut: _ByteTable, upsample: int
) -> tuple[bytes, int, int]: ...

# Animations
def scenes_to_gif(scenes: Sequence[Scene], scale: float, delay_cs: int, infinite: bool = True) -> bytes: ...
def scenes_to_apng(
    scenes: Sequence[Scene], dpi: float, delay_num: int, delay_den: int, infinite: bool = True
) -> bytes: ...

# Fonts
def set_sans_serif(families: Sequence[str]) -> None: ...
def get_sans_serif() -> list[str]: ...
def set_mathtext_fontset(name: str) -> None: ...
def get_mathtext_fontset() -> str: ...
def resolved_font_name() -> str: ...
def resolved_font_variants() -> list[tuple[str, str]]: ...
def body_font_bytes() -> bytes: ...

# Colormaps
def colormap_table(name: str) -> list[_RGB] | None: ...
def colormap_table_from_stops(stops: Sequence[tuple[float, _RGB]], space: str) -> list[_RGB]: ...
def categorical_palette(name: str) -> list[_RGB] | None: ...
def list_colormaps(category: str | None = None) -> list[str]: ...
def list_palettes() -> list[str]: ...
def colormap_rgba_lut(table: Sequence[_RGB], alpha: float) -> bytes: ...
def map_colors(values: _FloatArray, lut: _ByteTable, vmin: float, vmax: float, norm: str) -> list[_Color]: ...

# Colour science
def srgb_to_oklab(rgb: _RGB) -> _FloatTriple: ...
def oklab_to_srgb(lab: _FloatTriple) -> _RGB: ...
def srgb_to_oklch(rgb: _RGB) -> _FloatTriple: ...
def oklch_to_srgb(lch: _FloatTriple) -> _RGB: ...
def srgb_to_lab(rgb: _RGB) -> _FloatTriple: ...
def lab_to_srgb(lab: _FloatTriple) -> _RGB: ...
def srgb_to_xyz(rgb: _RGB) -> _FloatTriple: ...
def xyz_to_srgb(xyz: _FloatTriple) -> _RGB: ...
def srgb_to_linear(rgb: _RGB) -> _FloatTriple: ...
def linear_to_srgb(rgb: _FloatTriple) -> _RGB: ...
def srgb_to_cam16ucs(rgb: _RGB) -> _FloatTriple: ...
def cam16ucs_to_srgb(ucs: _FloatTriple) -> _RGB: ...
def cam16ucs_distance(a: _RGB, b: _RGB) -> float: ...
def simulate_cvd(rgb: _RGB, kind: str) -> _RGB: ...
def cvd_safety_ratio(table: Sequence[_RGB], kind: str) -> float: ...
def perceptual_uniformity(table: Sequence[_RGB]) -> float: ...
