# Type stubs of the extension module _tessivor_core, installed beside it.
# Checked against the built module by mypy's stubtest, and used by mypy and
# pyright over sample callers (tests/test_stubs.py).
#
# Lengths on a scene are in points (1/72 inch), origin at the top left, y
# growing downwards. Option names are typed as the literal names the module
# recognises: at run time most options fall back to a fixed choice on a name
# they do not know (a linear scale, a butt cap, a round join, a nonzero fill
# rule, a circle marker, Oklab interpolation, the regular body face), so a
# misspelt name would otherwise draw the wrong thing without a word.
from collections.abc import Sequence
from typing import Literal, Protocol, SupportsFloat, SupportsIndex, final, type_check_only

from typing_extensions import Buffer, Self, TypeAlias

# An RGBA colour: four integers 0-255, straight alpha.
_Color: TypeAlias = tuple[int, int, int, int]
_RGB: TypeAlias = tuple[int, int, int]
_FloatTriple: TypeAlias = tuple[float, float, float]
# A number where one is taken: a float, or anything Python turns into one
# (an int, a numpy float or integer scalar, a Fraction, a Decimal).
_Real: TypeAlias = SupportsFloat | SupportsIndex
_RealTriple: TypeAlias = tuple[_Real, _Real, _Real]

@type_check_only
class _SupportsArray(Protocol):
    # numpy arrays (and array types that convert to them). numpy's stubs give
    # arrays the buffer protocol only from Python 3.12 on, so on 3.11 this is
    # what lets them through.
    def __array__(self) -> object: ...

# A one-dimensional float array: a contiguous float64 buffer is copied at
# once; anything else (a list, a tuple, a float32 or strided array, an
# array.array) is read as a sequence of numbers.
_FloatArray: TypeAlias = Buffer | _SupportsArray | Sequence[_Real]
# Read item by item as a sequence of numbers (numpy arrays are sequences):
# the kernel density's samples and grid, dash lists and layout ratios.
_FloatSequence: TypeAlias = _SupportsArray | Sequence[_Real]
# A table of bytes: bytes and bytearray are copied at once; anything else
# (a uint8 numpy array, an array.array("B"), a memoryview of bytes) is read
# as a sequence of integers 0-255.
_ByteTable: TypeAlias = Buffer | _SupportsArray | Sequence[int]

_Cap: TypeAlias = Literal["butt", "round", "square"]
_Join: TypeAlias = Literal["miter", "round", "bevel"]
_FillRule: TypeAlias = Literal["nonzero", "evenodd"]
# Axis scales and colour norms. At run time "symlog:C" (C > 0) also sets the
# symmetric log's linear threshold to C; such a computed name needs a cast.
_Scale: TypeAlias = Literal["linear", "log", "symlog", "logit"]
_Marker: TypeAlias = Literal["o", "^", "v", "s", "D", "+", "x"]
# Font selectors: the four body faces under the names resolved_font_variants
# reports. At run time any text containing "bold", "italic" or "oblique"
# selects those styles and any other text the regular face.
_BodyFont: TypeAlias = Literal["body", "body-bold", "body-italic", "body-bolditalic"]
# The text methods also take "math", the current math face.
_Font: TypeAlias = _BodyFont | Literal["math"]
_MathFontSet: TypeAlias = Literal["sans", "stix"]
_CvdKind: TypeAlias = Literal["protanopia", "deuteranopia", "tritanopia"]
_InterpSpace: TypeAlias = Literal["oklab", "lab", "linear", "srgb"]
_ColormapCategory: TypeAlias = Literal["perceptually_uniform", "sequential", "diverging", "cyclic", "miscellaneous"]

__version__: str
"""The version of the installed distribution."""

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
    """A retained drawing of width x height points (1/72 inch), origin top left, y down.

    Drawing methods append nodes (to the innermost open group, else to the page);
    to_png, to_svg and to_pdf render the whole scene. A drawing call while another
    thread exports the scene raises RuntimeError("Already borrowed").
    """

    def __new__(cls, width: _Real, height: _Real) -> Self:
        """An empty scene of the given page size in points; no size is refused here."""

    def add_path(
        self,
        points: Sequence[tuple[_Real, _Real]],
        stroke_color: _Color | None = None,
        stroke_width: _Real = 1.0,
        fill_color: _Color | None = None,
        close: bool = False,
        dash: _FloatSequence | None = None,
        cap: _Cap = "butt",
        join: _Join = "round",
        fill_rule: _FillRule = "nonzero",
    ) -> None:
        """Adds a polyline, or with close a polygon, through (x, y) points in the current
        local coordinates (points).

        Stroked when stroke_color is given (stroke_width in points; dash is a list of on
        and off lengths in points, used when it has two entries or more), filled when
        fill_color is given. cap and join shape the stroke; fill_rule is "nonzero" or
        "evenodd". Unknown cap, join and fill-rule names fall back to butt, round and
        nonzero.
        """

    def add_band_xform(
        self,
        seq: _FloatArray,
        lo: _FloatArray,
        hi: _FloatArray,
        ax: _Real,
        bx: _Real,
        ay: _Real,
        by: _Real,
        fill_color: _Color,
        swap_axes: bool = False,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None:
        """Fills the band between the curves (seq, lo) and (seq, hi) as one polygon.

        Data points map to the page as (ax * sx(x) + bx, ay * sy(y) + by), where sx and
        sy are the axis scales; points that are not finite after scaling are dropped.
        swap_axes makes seq run along y and lo, hi along x. Nothing is added for fewer
        than three drawable points.
        """

    def add_line_xform(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: _Real,
        bx: _Real,
        ay: _Real,
        by: _Real,
        stroke_color: _Color,
        stroke_width: _Real = 1.0,
        dash: _FloatSequence | None = None,
        cap: _Cap = "round",
        join: _Join = "round",
        simplify: bool = True,
        simplify_threshold: _Real = 0.1,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None:
        """Adds a polyline straight from data arrays, mapped to the page as
        (ax * sx(x) + bx, ay * sy(y) + by) through the axis scales.

        The line breaks at points that are not finite after scaling (NaN, or x <= 0 on a
        log scale). With simplify, points that move the drawn line by less than
        simplify_threshold points are dropped (0 turns this off).
        """

    def add_markers_xform(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: _Real,
        bx: _Real,
        ay: _Real,
        by: _Real,
        marker: _Marker,
        diameter: _Real,
        fill_color: _Color,
        edge_color: _Color | None = None,
        edge_width: _Real = 1.0,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None:
        """Adds one marker of the given diameter (points) at every data point, mapped as in
        add_line_xform.

        marker: "o" circle, "^" and "v" triangles, "s" square, "D" diamond, filled with
        fill_color and edged with edge_color when given; "+" and "x" are stroked, in
        edge_color or else fill_color, at least 1 point wide. Unknown names draw circles.
        Points that are not finite after scaling are dropped.
        """

    def add_markers_xform_colored(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: _Real,
        bx: _Real,
        ay: _Real,
        by: _Real,
        marker: _Marker,
        diameter: _Real,
        colors: Sequence[_Color],
        edge_color: _Color | None = None,
        edge_width: _Real = 1.0,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None:
        """Like add_markers_xform, with one fill colour per point, parallel to xs and ys.

        Points that are not finite after scaling are dropped with their colour; the
        shortest of the three sequences sets the count. One edge applies to all markers,
        and "+" and "x" show only that edge.
        """

    def add_colormapped_image(
        self,
        values: _FloatArray,
        width: int,
        height: int,
        vmin: _Real,
        vmax: _Real,
        lut: _ByteTable,
        origin_upper: bool,
        x: _Real,
        y: _Real,
        w: _Real,
        h: _Real,
        norm: _Scale = "linear",
        flip_x: bool = False,
    ) -> None:
        """Maps a width x height grid of values (row-major, at least width * height of them)
        through norm, [vmin, vmax] and a 256-entry RGBA table (lut, 1024 bytes) and adds
        it as an image filling the rectangle (x, y, w, h) in points.

        Values that are not finite after scaling are transparent. origin_upper puts data
        row 0 at the top; flip_x mirrors the columns. Too few values, or a table too
        short for a value's entry, raise the module's internal error and add nothing.
        """

    def add_text(
        self, x: _Real, y: _Real, text: str, size: _Real, color: _Color = (0, 0, 0, 255), font: _Font = "body"
    ) -> None:
        """Adds one line of shaped text at size points with its baseline origin at (x, y).

        font: "body" is the resolved sans-serif family, "body-bold", "body-italic" and
        "body-bolditalic" its other faces, "math" the current math face. Characters the
        face lacks come from the first fallback face that has them. No markup: use
        add_math for $...$ math.
        """

    def add_math(
        self, x: _Real, y: _Real, text: str, size: _Real, color: _Color = (0, 0, 0, 255), font: _BodyFont = "body"
    ) -> None:
        """Lays out a label of plain text and $...$ TeX-like math at size points, left edge
        at x and baseline at y, as glyph runs and vector rules.

        font picks the body face of the plain-text parts. Unknown commands are typeset as
        their letters (see math_unknown_commands); malformed math never raises.
        """

    def measure_math(self, text: str, size: _Real, font: _BodyFont = "body") -> _FloatTriple:
        """Returns (width, ascent, depth) in points of a label as add_math would set it."""

    def missing_glyphs(self, text: str, font: _Font = "body") -> list[str]:
        """Returns the characters of text that neither the selected face nor any fallback
        face has, each once, in order of first occurrence (whitespace and control
        characters excluded); they would be drawn as empty boxes.
        """

    def math_unknown_commands(self, text: str, size: _Real, font: _BodyFont = "body") -> list[str]:
        """Returns the TeX command names in text that the typesetter does not implement,
        one entry per occurrence; they are typeset as their own letters.
        """

    def add_image(
        self,
        rgba: _ByteTable,
        width: int,
        height: int,
        x: _Real,
        y: _Real,
        w: _Real,
        h: _Real,
        flip_x: bool = False,
        flip_y: bool = False,
    ) -> None:
        """Adds an RGBA8 image (row-major, straight alpha, width * height * 4 bytes) filling
        the rectangle (x, y, w, h) in points. flip_x and flip_y mirror the pixel grid. A
        buffer of the wrong length is kept; the exporters skip or refuse it.
        """

    def begin_group(
        self,
        a: _Real,
        b: _Real,
        c: _Real,
        d: _Real,
        e: _Real,
        f: _Real,
        clip: tuple[_Real, _Real, _Real, _Real] | None = None,
        opacity: _Real = 1.0,
        clip_circle: _RealTriple | None = None,
    ) -> None:
        """Opens a group: later drawing goes into it until end_group.

        The matrix maps a local (x, y) to (a*x + c*y + e, b*x + d*y + f) in the parent.
        clip (x, y, w, h) or clip_circle (cx, cy, r), in local coordinates, clips the
        group (the circle wins when both are given); opacity applies to the group as a
        whole. A group still open at export time is not drawn.
        """

    def end_group(self) -> None:
        """Closes the innermost open group and appends it to its parent; does nothing when
        no group is open."""

    def measure_text(self, text: str, size: _Real, font: _Font = "body") -> float:
        """Returns the advance width in points of text at size in the selected face alone
        (characters it lacks count with its missing-glyph width).
        """

    def font_vmetrics(self, size: _Real, font: _Font = "body") -> _FloatTriple:
        """Returns (ascent, descent, line_gap) in points of the selected face at size;
        ascent and descent are distances above and below the baseline.
        """

    def text_decorations(self, size: _Real, font: _Font = "body") -> tuple[float, float, float, float]:
        """Returns (underline_offset, underline_thickness, strikeout_offset,
        strikeout_thickness) in points from the face's own tables; the offsets are added
        to a baseline y (underline below, positive; strikeout above, negative).
        """

    def to_pdf(self, tagged: bool = False, title: str | None = None, alt: str | None = None, dpi: _Real = 200.0) -> bytes:
        """Returns the scene as a one-page PDF file with embedded, subset fonts and real,
        searchable text.

        With tagged, the file is accessible (PDF/UA): the content is one Figure element
        with alternative text alt ("figure" when None; an empty alt marks the content as
        decorative), and the document records title (when None or empty, alt, else
        "figure") and shows it as its name; title and alt are unused otherwise. dpi sets
        the resolution of embedded rasters (200 when not a positive finite number).
        Raises ValueError when the document cannot be written.
        """

    def to_svg(self, dpi: _Real = 200.0) -> str:
        """Returns the scene as an SVG document with <text> elements in embedded fonts and
        rasters as embedded PNGs; dpi sets the resolution of those rasters (200 when not a
        positive finite number).
        """

    def to_png(self, dpi: _Real = 200.0, transparent: bool = False) -> bytes:
        """Returns the scene rendered at dpi dots per inch (dpi / 72 pixels per point; 72
        when dpi is not a positive finite number) as a PNG file recording its physical
        size. transparent replaces the white page by transparency. Raises ValueError for a
        raster over the memory limit. Runs without the interpreter lock.
        """

@final
class Rect:
    """An axis-aligned rectangle (x, y, w, h) in points, returned by solve_layout."""

    @property
    def x(self) -> float:
        """Left edge."""

    @property
    def y(self) -> float:
        """Top edge."""

    @property
    def w(self) -> float:
        """Width."""

    @property
    def h(self) -> float:
        """Height."""

    @property
    def x1(self) -> float:
        """Right edge, x + w."""

    @property
    def y1(self) -> float:
        """Bottom edge, y + h."""

@final
class AxesLayout:
    """Computed rectangles for one axes."""

    @property
    def cell(self) -> Rect:
        """The whole grid cell (or span of cells) of the axes."""

    @property
    def plot(self) -> Rect:
        """The plot area."""

    @property
    def title(self) -> Rect:
        """The title band above the plot."""

    @property
    def xlabel(self) -> Rect:
        """The x-label band below the x-tick band."""

    @property
    def ylabel(self) -> Rect:
        """The y-label band at the left edge of the cell."""

    @property
    def x_tick(self) -> Rect:
        """The x-tick band directly below the plot."""

    @property
    def y_tick(self) -> Rect:
        """The y-tick band directly left of the plot."""

    @property
    def cbar(self) -> Rect:
        """The colour-bar band: beside the plot, or below it when cbar_h was positive."""

@final
class Layout:
    """The full solved figure layout."""

    @property
    def axes(self) -> list[AxesLayout]:
        """One AxesLayout per axes, in grid order (or in the order of the spans)."""

    @property
    def suptitle(self) -> Rect:
        """The figure title band at the top."""

    @property
    def legend(self) -> Rect:
        """The legend band at the right."""

# Layout, ticks and 3D projection
def nice_ticks(vmin: _Real, vmax: _Real, max_ticks: int = 7) -> list[tuple[float, str]]:
    """Returns (value, label) ticks at multiples of 1, 2, 2.5 or 5 times a power of ten in
    [vmin, vmax], in increasing order, at most max(max_ticks, 2) of them, each labelled
    with just enough decimals for the step.
    """

def cube_screen_bbox(elev: _Real, azim: _Real) -> tuple[float, float, float, float]:
    """Returns (min_x, max_x, min_y, max_y) of the unit cube projected for a camera at
    elevation elev and azimuth azim (degrees), to choose the device scale of project3d.
    """

def project3d(
    xs: _FloatArray,
    ys: _FloatArray,
    zs: _FloatArray,
    elev: _Real,
    azim: _Real,
    xmin: _Real,
    xspan: _Real,
    ymin: _Real,
    yspan: _Real,
    zmin: _Real,
    zspan: _Real,
    ccx: _Real,
    ccy: _Real,
    scx: _Real,
    scy: _Real,
    scale: _Real,
) -> tuple[list[float], list[float], list[float]]:
    """Projects data points through an orthographic camera (elev, azim in degrees) and
    returns (device_x, device_y, depth), as long as the shortest input.

    Each axis is normalised by its minimum and span into [-0.5, 0.5]; (ccx, ccy) is the
    device centre, (scx, scy) the screen centre and scale the screen-to-device factor. A
    larger depth is nearer the eye.
    """

def solve_layout(
    width: _Real,
    height: _Real,
    nrows: int,
    ncols: int,
    cells: Sequence[tuple[_Real, _Real, _Real, _Real, _Real, _Real, _Real, _Real, _Real]],
    outer_margin: _Real = 5.0,
    hspace: _Real = 0.0,
    wspace: _Real = 0.0,
    suptitle_h: _Real = 0.0,
    legend_w: _Real = 0.0,
    spans: Sequence[tuple[int, int, int, int]] | None = None,
    width_ratios: _FloatSequence | None = None,
    height_ratios: _FloatSequence | None = None,
) -> Layout:
    """Lays out a figure of width x height points in one pass and returns every reserved
    rectangle.

    cells holds one band-size tuple per axes, in points: (title_h, xlabel_h, ylabel_w,
    x_tick_h, y_tick_w, cbar_w, cbar_h, left_min_w, right_pad_w); a positive cbar_h puts
    the colour bar below the plot. hspace and wspace are gaps in points; spans gives
    (row, col, rowspan, colspan) per axes instead of one axes per grid cell.
    """

# Data ranges and analysis
def data_range(values: _FloatArray) -> tuple[float, float] | None:
    """Returns (min, max) of the finite values, or None when none is finite."""

def positive_range(values: _FloatArray) -> tuple[float, float] | None:
    """Returns (min, max) of the finite values above 0, for log scales, or None."""

def paired_range(xs: _FloatArray, ys: _FloatArray) -> tuple[tuple[float, float], tuple[float, float]] | None:
    """Returns ((xmin, xmax), (ymin, ymax)) over the points whose x and y are both finite,
    or None.
    """

def offset_range(values: _FloatArray, offsets: _FloatArray, two_sided: bool = True) -> tuple[float, float] | None:
    """Returns (min, max) of the finite values + offsets and, when two_sided, values -
    offsets (error bars; a bar is one-sided), or None.
    """

def histogram(
    values: _FloatArray, bins: int, range: tuple[_Real, _Real] | None = None, density: bool = False
) -> tuple[list[float], list[float]]:
    """Counts values into max(bins, 1) equal bins and returns (edges, counts).

    The range defaults to the finite minimum and maximum (0 to 1 when there is none);
    values outside it and non-finite ones are not counted, and the upper edge is in the
    last bin. With density the counts are divided by bin width times the number counted,
    so the bars integrate to 1.
    """

def map_colors(values: _FloatArray, lut: _ByteTable, vmin: _Real, vmax: _Real, norm: _Scale) -> list[_Color]:
    """Maps every value through norm and [vmin, vmax] (clamped) onto a 256-entry RGBA table
    (lut, 1024 bytes) and returns one (r, g, b, a) per value; (0, 0, 0, 0) where the
    scaled value is not finite. Runs without the interpreter lock.
    """

def hist2d(
    xs: _FloatArray, ys: _FloatArray, nx: int, ny: int, xlo: _Real, xhi: _Real, ylo: _Real, yhi: _Real
) -> list[float]:
    """Counts the points (xs[i], ys[i]) into nx x ny equal bins over [xlo, xhi] x [ylo, yhi]
    and returns the nx * ny counts, index iy * nx + ix.

    Raises ValueError when nx or ny is 0, and MemoryError when the counts would take more
    than 4 GB.
    """

def hexbin(
    xs: _FloatArray, ys: _FloatArray, gridsize: int, xlo: _Real, xhi: _Real, ylo: _Real, yhi: _Real
) -> tuple[list[_FloatTriple], float, float]:
    """Counts the points into hexagonal cells, gridsize across [xlo, xhi], and returns
    (cells, sx, sy): every cell as (cx, cy, count), empty ones included, and the cell
    spacing sx, sy in data units.
    """

def gaussian_kde(samples: _FloatSequence, grid: _FloatSequence, bandwidth: _Real) -> list[float]:
    """Returns the Gaussian kernel density of samples at every grid value.

    bandwidth is the kernel's standard deviation in data units; 0 or less uses Scott's
    rule (1.0 when that gives none). No samples give zeros; a NaN sample makes every
    density NaN.
    """

def contour_lines(
    values: _FloatArray, w: int, h: int, levels: _FloatArray
) -> list[tuple[int, bool, list[tuple[float, float]]]]:
    """Traces the iso-lines of a w x h grid (row-major values) at each level and returns
    (level index, closed, points) per line, points in grid coordinates (column, row).

    Cells with a non-finite corner are skipped. Raises ValueError when fewer than w * h
    values are given.
    """

def contourf_image(
    values: _FloatArray, w: int, h: int, edges: _FloatArray, band_lut: _ByteTable, upsample: int
) -> tuple[bytes, int, int]:
    """Renders filled contours of a w x h grid as RGBA pixels and returns (pixels, width,
    height), width = (w - 1) * max(upsample, 1) + 1 and likewise height.

    The grid is sampled bilinearly; a pixel takes the four bytes of its band k in
    band_lut (between edges[k] and edges[k + 1]) and stays transparent outside the edges
    or next to a non-finite value. The top row shows grid row h - 1. Raises ValueError
    for a short grid and MemoryError above 4 GB.
    """

# Animations
def scenes_to_gif(scenes: Sequence[Scene], scale: _Real, delay_cs: int, infinite: bool = True) -> bytes:
    """Returns an animated GIF of equally sized scenes, at scale pixels per point (dpi /
    72), each frame shown delay_cs hundredths of a second, looping unless infinite is
    False. Frames are reduced to at most 256 colours; at most 65535 pixels a side.
    Raises ValueError for no scenes or frames of different sizes.
    """

def scenes_to_apng(
    scenes: Sequence[Scene], dpi: _Real, delay_num: int, delay_den: int, infinite: bool = True
) -> bytes:
    """Returns an animated PNG of equally sized scenes in full colour at dpi, each frame
    shown delay_num / delay_den seconds, looping unless infinite is False. Raises
    ValueError for no scenes or frames of different sizes.
    """

# Fonts
def set_sans_serif(families: Sequence[str]) -> None:
    """Sets the preferred body-text families, tried in order against the host's fonts (the
    built-in Liberation Sans is the last resort); an empty list restores the default.
    """

def get_sans_serif() -> list[str]:
    """Returns the preferred body-text families (the default list when none was set)."""

def set_mathtext_fontset(name: _MathFontSet) -> None:
    """Selects the math fonts: "sans" (Fira Math, the default) or "stix" (STIX Two Math).
    Raises ValueError for any other name.
    """

def get_mathtext_fontset() -> _MathFontSet:
    """Returns the current math font set, "sans" or "stix"."""

def resolved_font_name() -> str:
    """Returns the family name that the body face resolves to now."""

def resolved_font_variants() -> list[tuple[_BodyFont, str]]:
    """Returns (selector, PostScript name) for the four body faces; two selectors with one
    name show that the host has no distinct face for one of them.
    """

def body_font_bytes() -> bytes:
    """Returns the whole file of the regular body face, for embedding it elsewhere."""

# Colormaps
def colormap_table(name: str) -> list[_RGB] | None:
    """Returns the 256 (r, g, b) entries of a built-in colormap (a "_r" suffix reverses it),
    or None for a name that is not registered; names are exact.
    """

def colormap_table_from_stops(stops: Sequence[tuple[_Real, _RGB]], space: _InterpSpace) -> list[_RGB]:
    """Builds a 256-entry table from (position, colour) stops, positions conventionally in
    [0, 1], interpolated in space ("oklab", "lab", "linear" light or "srgb"; Oklab for an
    unknown name). An empty stop list raises the module's internal error.
    """

def categorical_palette(name: str) -> list[_RGB] | None:
    """Returns the colours of a built-in categorical palette, or None for an unknown name."""

def list_colormaps(category: _ColormapCategory | None = None) -> list[str]:
    """Returns the names of the built-in colormaps, all or those of one category (an unknown
    category gives an empty list).
    """

def list_palettes() -> list[str]:
    """Returns the names of the built-in categorical palettes."""

def colormap_rgba_lut(table: Sequence[_RGB], alpha: _Real) -> bytes:
    """Returns the 1024-byte RGBA table of a 256-entry RGB table with one alpha (0 to 1),
    as lut for add_colormapped_image and map_colors. Raises ValueError for another length.
    """

# Colour science
def srgb_to_oklab(rgb: _RGB) -> _FloatTriple:
    """sRGB bytes to Oklab (L in [0, 1], a and b roughly within +-0.4)."""

def oklab_to_srgb(lab: _RealTriple) -> _RGB:
    """Oklab to sRGB bytes, out-of-gamut colours clipped per channel."""

def srgb_to_oklch(rgb: _RGB) -> _FloatTriple:
    """sRGB bytes to Oklch (L in [0, 1], chroma >= 0, hue in degrees)."""

def oklch_to_srgb(lch: _RealTriple) -> _RGB:
    """Oklch (hue in degrees) to sRGB bytes, clipped per channel."""

def srgb_to_lab(rgb: _RGB) -> _FloatTriple:
    """sRGB bytes to CIELAB under D65 (L in [0, 100])."""

def lab_to_srgb(lab: _RealTriple) -> _RGB:
    """CIELAB (D65) to sRGB bytes, clipped per channel."""

def srgb_to_xyz(rgb: _RGB) -> _FloatTriple:
    """sRGB bytes to CIE 1931 XYZ (D65 white, Y in [0, 1])."""

def xyz_to_srgb(xyz: _RealTriple) -> _RGB:
    """CIE 1931 XYZ (D65, Y in [0, 1]) to sRGB bytes, clipped per channel."""

def srgb_to_linear(rgb: _RGB) -> _FloatTriple:
    """sRGB bytes to linear-light components in [0, 1]."""

def linear_to_srgb(rgb: _RealTriple) -> _RGB:
    """Linear-light components (0 to 1) to sRGB bytes, clipped per channel."""

def srgb_to_cam16ucs(rgb: _RGB) -> _FloatTriple:
    """sRGB bytes to CAM16-UCS (J', M', h): lightness, colourfulness, hue in degrees, under
    the module's fixed viewing conditions.
    """

def cam16ucs_to_srgb(ucs: _RealTriple) -> _RGB:
    """CAM16-UCS (J', M', h) to sRGB bytes, clipped per channel."""

def cam16ucs_distance(a: _RGB, b: _RGB) -> float:
    """The perceptual distance between two sRGB colours in CAM16-UCS."""

def simulate_cvd(rgb: _RGB, kind: _CvdKind) -> _RGB:
    """The colour as seen under a full colour-vision deficiency (Machado 2009 model).
    Raises ValueError for an unknown kind.
    """

def cvd_safety_ratio(table: Sequence[_RGB], kind: _CvdKind) -> float:
    """How well a colour table's colours stay apart under a deficiency: 1.0 unaffected,
    near 0.0 when some pair becomes indistinguishable. Raises ValueError for an unknown
    kind.
    """

def perceptual_uniformity(table: Sequence[_RGB]) -> float:
    """The roughness of a colour table's perceptual steps: 0.0 when every step looks equally
    large, more when some regions pack more visual change into less data range.
    """
