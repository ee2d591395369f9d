"""The sheets of the topographic maps of the international 1:1,000,000 grid,
1:1,000,000 to 1:2,000, exact: nomen's C++ library in Python.

>>> import nomen
>>> nomen.sheet(37.6173, 55.7558, 25000)
nomen.Sheet('N-37-4-В-а')
>>> print(*nomen.sheet("37 37.04", "55 45.35", 100000).bounds_dms)
37°30'00" 55°40'00" 38°00'00" 56°00'00"
>>> nomen.names([37.6173, -73.98], [55.7558, 40.75], 1000000)
array(['N-37', 'K-18'], dtype='<U4')

Coordinates are longitude and latitude in degrees, SK-42 (Pulkovo 1942,
the datum the sheets are drawn on) unless datum="wgs84" says they are
WGS 84, which is then moved to SK-42 by EPSG:5044, as the command line's
--datum wgs84 does. A coordinate is a float (its exact binary value), an
int, or a text in any form the command line reads ("37.6173",
"37 37.04", "37°37'02.3\\"", "55.7558N"); a decimal text is exact, so
give texts where a point lies on a sheet border to more digits than a
float holds.

Faults of the input raise nomen.Error (a ValueError) with the command
line's message; nomen.GeodesyError (PROJ) and nomen.GisError (GDAL) are
kinds of it.
"""

import os as _os

import numpy as _np

from . import _nomen
from ._nomen import Error, GeodesyError, GisError, Sheet

#: The version of nomen, as `nomen --version` gives it.
__version__ = _nomen.__version__

__all__ = [
    "Error", "GeodesyError", "GisError", "Sheet", "SCALES", "scale_text", "sheet", "sheets", "touching",
    "sheets_meeting", "parse_name", "names", "to_grid", "from_grid", "to_sk42", "to_wgs84", "zone_at",
    "zone_of_easting", "central_meridian", "grid_label", "cover", "proj_version", "gdal_version",
]

#: Every scale by its denominator, the smallest first.
SCALES = _nomen._scales()

_DATUMS = ("sk42", "wgs84")


def scale_text(scale):
    """The scale as it is written: 1:25,000.

    >>> nomen.scale_text(25000)
    '1:25,000'
    """
    return _nomen._scale_text(scale)


def _datum(datum):
    if datum not in _DATUMS:
        raise ValueError(f'datum is "sk42" or "wgs84", not {datum!r}')
    return datum


def _sk42_point(lon, lat, datum):
    """The point on SK-42: as given, or moved from WGS 84 (its nearest
    floats first, as the command line does)."""
    if _datum(datum) == "sk42":
        return lon, lat
    x, y = _nomen._point(lon, lat)
    x, y = _nomen._to_sk42(_np.array([x]), _np.array([y]))
    return float(x[0]), float(y[0])


def sheet(lon, lat, scale, *, datum="sk42"):
    """The sheet of the scale that holds the point.

    A point on a border belongs to the sheet whose western or
    equator-side border it is; the equator belongs to the north.

    >>> nomen.sheet(37.6173, 55.7558, 25000).name
    'N-37-4-В-а'
    >>> nomen.sheet(37.5, 55.75, 100000).name
    'N-37-4'
    >>> nomen.sheet(37.6173, 95, 25000)
    Traceback (most recent call last):
    ...
    nomen.Error: 95: out of range: a latitude lies within ±90°
    """
    return _nomen._sheet(*_sk42_point(lon, lat, datum), scale)


def sheets(lon, lat, *, datum="sk42"):
    """The point's sheet at every scale: {denominator: Sheet, or None
    where the scale has no sheet there (inside a polar cap)}.

    >>> [s.name for s in nomen.sheets(37.6173, 55.7558).values()][:3]
    ['N-37', 'N-37-А', 'I-N-37']
    """
    return _nomen._sheets(*_sk42_point(lon, lat, datum))


def touching(lon, lat, scale, *, datum="sk42"):
    """Every sheet of the scale whose closed outline holds the point: one,
    or two to four on a border, row by row from the north.

    >>> [s.name for s in nomen.touching(37.5, 56, 100000)]
    ['O-37-135', 'O-37-136', 'N-37-3', 'N-37-4']
    """
    return _nomen._touching(*_sk42_point(lon, lat, datum), scale)


def sheets_meeting(box, scale):
    """Every sheet of the scale whose outline meets the SK-42 box (west,
    south, east, north), row by row from the north; a box whose west is
    east of its east runs across 180°.

    >>> [s.name for s in nomen.sheets_meeting((37.2, 55.2, 37.8, 55.8), 200000)]
    ['N-37-II', 'N-37-VIII']
    """
    return _nomen._meeting(*box, scale)


def parse_name(name, hint=None):
    """Reads a sheet name in any spelling; hint ("cyrillic", "latin" or
    "old") decides a name that reads two ways ("N-37-V": the 1:200,000
    sheet V, or in Latin letters the 1:500,000 sheet В).

    >>> nomen.parse_name("N-37-V").scale, nomen.parse_name("N-37-V", "latin").scale
    (200000, 500000)
    """
    return Sheet(name, hint=hint)


def _column(values):
    """A coordinate array as the extension reads it: float64, float32,
    unicode or objects, one-dimensional and contiguous."""
    a = _np.asarray(values)
    if a.dtype.kind == "f":
        if a.dtype.itemsize < 4:
            a = a.astype(_np.float32)  # exact
        elif a.dtype.itemsize > 8:
            # A long double, read as the shortest decimal that gives it back.
            a = _np.array([_np.format_float_positional(v, unique=True, trim="-") for v in a.ravel()])
    elif a.dtype.kind in "iu":
        a = a.astype(_np.float64)
    elif a.dtype.kind == "S":
        a = _np.char.decode(a, "utf-8")
    elif a.dtype.kind not in "UO":
        raise TypeError(f"coordinates are floats or texts, not {a.dtype}")
    return _np.ascontiguousarray(a.ravel())


def _sk42_arrays(lon, lat, datum):
    if _datum(datum) == "sk42":
        return lon, lat
    if lon.dtype.kind != "f" or lat.dtype.kind != "f":
        pairs = [_nomen._point(x, y) for x, y in zip(lon, lat)]
        lon = _np.array([p[0] for p in pairs], dtype=_np.float64)
        lat = _np.array([p[1] for p in pairs], dtype=_np.float64)
    return _nomen._to_sk42(lon, lat)


def _out_arrays(out, shape, scales, every):
    """The caller's arrays for the names, checked, as one-dimensional
    views for the extension."""
    if every:
        if not isinstance(out, dict) or sorted(out) != sorted(scales):
            raise ValueError("out: at every scale, a dict of an array for each scale of nomen.SCALES")
        arrays = [(f"out[{s}]", out[s]) for s in scales]
    else:
        arrays = [("out", out)]
    views = []
    for where, a in arrays:
        if not isinstance(a, _np.ndarray):
            raise TypeError(f"{where}: a NumPy array of unicode (dtype <U...) or of objects, not {type(a).__name__}")
        if a.dtype.kind not in "UO" or not a.dtype.isnative:
            raise TypeError(f"{where}: dtype {a.dtype}: names go into unicode (dtype <U...) or object arrays")
        if a.shape != shape:
            raise ValueError(f"{where}: shape {a.shape}, and the points have shape {shape}")
        if not a.flags.writeable:
            raise ValueError(f"{where}: read-only")
        if not a.flags.aligned:
            raise ValueError(f"{where}: not aligned")
        flat = a.view()
        try:
            flat.shape = (a.size,)
        except AttributeError:
            raise ValueError(f"{where}: its slots are not one stride apart (a copy would be filled)") from None
        views.append(flat)
    if len({a.dtype.kind for a in views}) > 1:
        raise TypeError("out: all unicode or all object arrays")
    for i, (w, a) in enumerate(arrays):
        for v, b in arrays[i + 1:]:
            if _np.may_share_memory(a, b):
                raise ValueError(f"{w} and {v} share memory")
    return views


def _out_kind(dtype):
    if dtype is None:
        return "unicode"
    kind = _np.dtype(dtype)
    if kind == _np.dtype(object):
        return "object"
    if kind == _np.dtype(str):
        return "unicode"
    raise TypeError(f"dtype is str (fixed-width unicode) or object, not {dtype!r}; a width is given by out=")


def names(lon, lat, scale=None, *, spelling="cyrillic", errors="raise", datum="sk42", dtype=None, out=None):
    """The sheet names of arrays of points (NumPy arrays of any float
    dtype, arrays or lists of texts, pandas columns), at one scale or, with
    scale=None, at every scale.

    At one scale: an array of the shape of the inputs (broadcast together)
    of fixed-width unicode (dtype <U..., as wide as the longest name: built
    without the GIL and without a Python object per name; pandas makes an
    object column of it), or with dtype=object of str objects. At every
    scale: {denominator: such an array}, a scale without a sheet at a
    point (inside a polar cap) or without a name in the spelling giving ''
    there, as the command line leaves it empty.

    dtype=object is slower to make than the unicode array, but it is what
    pandas holds a text column as: the quicker way into a DataFrame.

    out=: the caller's array (at every scale, a dict of one per
    denominator of nomen.SCALES), of the points' shape, writable, of a
    unicode dtype wide enough for the names (<U31 holds every name from
    1:1,000,000 to 1:25,000 in every spelling) or of objects; it is filled
    and returned. Naming chunk after chunk into one array spares a new
    array's memory each time. A name longer than out's width raises
    nomen.Error whatever errors says, the points before it named.

    errors="raise" (the default) raises nomen.Error for the first point
    that cannot be named, its message the command line's with the index of
    the point; errors="coerce" returns numpy.ma.MaskedArray where such
    points are masked (.tolist() gives None for them; .mask marks them;
    under the mask the name is '').

    spelling: "cyrillic" (as printed on the maps), "latin" or "old".

    >>> nomen.names([37.6173, 37.6173], [55.7558, 95], 25000, errors="coerce").tolist()
    ['N-37-4-В-а', None]
    >>> nomen.names(_np.array([37.6173]), _np.array([55.7558]))[2000]
    array(['N-37-4-(180-и)'], dtype='<U14')
    >>> nomen.names(["37 37.04"], ["55 45.35"], 50000, spelling="latin")
    array(['N-37-4-V'], dtype='<U8')
    >>> nomen.names([37.6173], [55.7558], 100000, dtype=object)
    array(['N-37-4'], dtype=object)
    >>> out = _np.empty(2, "<U28")
    >>> for lon, lat in (([37.6, 37.7], [55.7, 55.8]), ([-73.98, 2.35], [40.75, 48.85])):
    ...     print(nomen.names(lon, lat, 25000, out=out) is out, out)
    True ['N-37-4-В-в' 'N-37-4-В-б']
    True ['K-18-117-В-а' 'M-31-113-Б-в']
    >>> nomen.names([37.6], [55.7], 25000, out=_np.empty(1, "<U8"))
    Traceback (most recent call last):
    ...
    nomen.Error: at index 0: N-37-4-В-в: too long for out: 10 characters, and its dtype <U8 holds 8
    """
    if errors not in ("raise", "coerce"):
        raise ValueError(f'errors is "raise" or "coerce", not {errors!r}')
    kind = _out_kind(dtype)
    lon, lat = _np.broadcast_arrays(_np.asarray(lon), _np.asarray(lat))
    shape = lon.shape
    every = scale is None
    scales = list(SCALES) if every else [scale]
    views = None
    if out is not None:
        views = _out_arrays(out, shape, scales, every)
        if dtype is not None and views[0].dtype.kind != _np.dtype(dtype).kind:
            raise TypeError(f"dtype {dtype!r} and out's dtype {views[0].dtype} differ")
    lon, lat = _sk42_arrays(_column(lon), _column(lat), datum)
    arrays, ok, failed, message = _nomen._names(lon, lat, scales, every, spelling, errors == "coerce",
                                                kind if views is None else views)
    if failed >= 0:
        at = _np.unravel_index(failed, shape) if len(shape) > 1 else failed
        raise Error(f"at index {at}: {message}")
    if views is None:
        arrays = [a.reshape(shape) for a in arrays]
    else:
        arrays = [out[s] for s in scales] if every else [out]
    if errors == "coerce":
        mask = ~ok.reshape(shape)
        arrays = [_np.ma.MaskedArray(a, mask=mask) for a in arrays]
    return dict(zip(scales, arrays)) if every else arrays[0]


def _pair_result(x, y, scalar):
    return (float(x[0]), float(y[0])) if scalar else (x, y)


def _transform(f, a, b, *args):
    scalar = _np.ndim(a) == 0 and _np.ndim(b) == 0
    a, b = _np.broadcast_arrays(_np.asarray(a, dtype=_np.float64), _np.asarray(b, dtype=_np.float64))
    shape = a.shape
    x, y = f(_np.ascontiguousarray(a.ravel()), _np.ascontiguousarray(b.ravel()), *args)
    return _pair_result(x, y, True) if scalar else (x.reshape(shape), y.reshape(shape))


def to_grid(lon, lat, zone=None, zone_width=6):
    """SK-42 longitude and latitude to Gauss–Krüger (x northing, y easting
    with the zone in its millions), in metres, in the zone of each
    longitude or the zone given; floats or arrays.

    >>> x, y = nomen.to_grid(37.6173, 55.7558)
    >>> round(x), round(y)
    (6182348, 7413188)
    """
    return _transform(_nomen._to_grid, lon, lat, zone, zone_width)


def from_grid(x, y, zone=None, zone_width=6):
    """Gauss–Krüger x (northing) and y (easting, the zone in its millions,
    or without it when zone is given), metres, to SK-42 (lon, lat).

    >>> lon, lat = nomen.from_grid(6170000, 7412000)
    >>> round(lon, 6), round(lat, 6)
    (37.602348, 55.644712)
    """
    return _transform(_nomen._from_grid, x, y, zone, zone_width)


def to_sk42(lon, lat):
    """WGS 84 to SK-42 (EPSG:5044), degrees; floats or arrays."""
    return _transform(_nomen._to_sk42, lon, lat)


def to_wgs84(lon, lat):
    """SK-42 to WGS 84 (EPSG:5044), degrees; floats or arrays."""
    return _transform(_nomen._to_wgs84, lon, lat)


def zone_at(lon, zone_width=6):
    """The Gauss–Krüger zone of a longitude (an edge belongs to the east).

    >>> nomen.zone_at(37.6), nomen.zone_at(37.6, 3)
    (7, 13)
    """
    return _nomen._zone_at(lon, zone_width)


def zone_of_easting(y, zone_width=6):
    """The zone named by the millions of an easting in metres."""
    return _nomen._zone_of_easting(y, zone_width)


def central_meridian(zone, zone_width=6):
    """The zone's central meridian in degrees, in [-180, 180)."""
    return _nomen._central_meridian(zone, zone_width)


def grid_label(zone, zone_width=6):
    """The zone's grid: its EPSG code, or what it is where it has none.

    >>> nomen.grid_label(7)
    'EPSG:28407'
    """
    return _nomen._grid_label(zone, zone_width)


def cover(shape, scale, *, datum=None):
    """Every sheet of the scale that shares more than a boundary with the
    shape, as `nomen cover` lists them: a path to a vector file (GPX, KML, GeoJSON, any format GDAL reads; its
    own CRS says its datum), a WKT text, or a box (west, south, east,
    north) in degrees. A WKT text or a box is on `datum` (SK-42 when it is
    not given). A file that states no CRS (a shapefile without its .prj)
    needs `datum`, and a file that states one takes no other `datum`:
    both raise nomen.Error, as the command line refuses them.

    >>> [s.name for s in nomen.cover("LINESTRING (37.1 55.1, 37.6 55.1)", 100000)]
    ['N-37-27', 'N-37-28']
    >>> len(nomen.cover((37, 55, 38, 56), 100000))
    6
    """
    datum = "" if datum is None else _datum(datum)
    if isinstance(shape, _os.PathLike):
        return _nomen._cover("file", _os.fspath(shape), scale, datum)
    if isinstance(shape, str):
        return _nomen._cover("wkt", shape, scale, datum)
    return _nomen._cover("box", tuple(shape), scale, datum)


def proj_version():
    """The version of PROJ the module uses."""
    return _nomen._proj_version()


def gdal_version():
    """The version of GDAL the module uses."""
    return _nomen._gdal_version()
