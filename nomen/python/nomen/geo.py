"""Sheets for GeoPandas: the sheet of each point of a GeoDataFrame, and the
sheets covering its features or an extent as a GeoDataFrame of outlines.

>>> import geopandas, shapely.geometry
>>> points = geopandas.GeoDataFrame(geometry=[shapely.geometry.Point(37.6173, 55.7558)], crs="EPSG:4284")
>>> nomen.geo.sheets_of(points, 25000)["sheet_25000"].tolist()
['N-37-4-В-а']
>>> grid = nomen.geo.grid((37, 55, 38, 56), 100000)
>>> len(grid), list(grid.columns)
(20, ['name', 'name_latin', 'scale', 'west', 'south', 'east', 'north', 'geometry'])

The sheets are drawn on SK-42 (Pulkovo 1942, EPSG:4284). Data on a CRS of
the Pulkovo 1942 datum (its geographic CRS, its Gauss–Krüger grids) is
moved to SK-42 longitude and latitude by pyproj, which is then a change of
projection only; data on any other CRS is moved to WGS 84 by pyproj and
from there to SK-42 by nomen with EPSG:5044, as the command line's
--datum wgs84 does, and outlines go back the same way. Data without a CRS
is refused: which datum it is on decides the sheets.
"""

import numpy as _np

try:
    import geopandas as _gpd
    import pyproj as _pyproj
    import shapely.geometry as _geometry
    import shapely.wkt as _wkt
except ImportError as e:  # pragma: no cover - reported to the user as is
    raise ImportError(f"nomen.geo needs GeoPandas (Debian: python3-geopandas): {e}") from e

import nomen

SK42 = _pyproj.CRS.from_epsg(4284)
_WGS84 = _pyproj.CRS.from_epsg(4326)


def _crs(crs):
    if crs is None:
        raise ValueError("the data has no CRS: set it (for example .set_crs(4284) for SK-42 longitude and "
                         "latitude, .set_crs(4326) for WGS 84)")
    return _pyproj.CRS.from_user_input(crs)


def _on_pulkovo(crs):
    datum = crs.datum
    return datum is not None and datum.name == SK42.datum.name


def _to_sk42(series):
    """A GeoSeries as (GeoSeries on SK-42 longitude and latitude, or on WGS 84
    to be moved by nomen; "sk42" or "wgs84")."""
    crs = _crs(series.crs)
    if _on_pulkovo(crs):
        return series.to_crs(SK42), "sk42"
    return series.to_crs(_WGS84), "wgs84"


def _scales(scale):
    return list(nomen.SCALES) if scale is None else [scale] if isinstance(scale, int) else list(scale)


def sheets_of(gdf, scale=None, *, spelling="cyrillic", errors="raise", prefix="sheet_"):
    """A copy of a GeoDataFrame of points with a column of each point's
    sheet at the scale (a denominator), at each of a list of scales, or at
    every scale (None): sheet_25000, ...

    errors="coerce" leaves None for a point that has no sheet (an empty
    geometry, a point in a polar cap at a scale with none there) instead of
    raising nomen.Error.
    """
    geometry = gdf.geometry
    kinds = set(geometry.geom_type.dropna())
    if kinds - {"Point"}:
        raise ValueError(f"sheets_of names points, not {', '.join(sorted(kinds - {'Point'}))}: "
                         "nomen.geo.cover gives the sheets of other geometries")
    moved, datum = _to_sk42(geometry)
    lon = _np.asarray(moved.x, dtype=_np.float64)
    lat = _np.asarray(moved.y, dtype=_np.float64)
    out = gdf.copy()
    for s in _scales(scale):
        names = nomen.names(lon, lat, s, spelling=spelling, errors=errors, datum=datum)
        if errors == "coerce":
            filled = names.data.astype(object)
            filled[_np.ma.getmaskarray(names)] = None
            names = filled
        out[f"{prefix}{s}"] = names
    return out


def _frame(sheets, crs, densify):
    """The sheets' outlines as a GeoDataFrame on the CRS."""
    crs = _crs(crs)
    rows = {"name": [], "name_latin": [], "scale": [], "west": [], "south": [], "east": [], "north": []}
    rings = []
    for s in sheets:
        rows["name"].append(s.name)
        rows["name_latin"].append(s.latin)
        rows["scale"].append(s.scale)
        for k, v in zip(("west", "south", "east", "north"), s.bounds):
            rows[k].append(v)
        rings.append(_np.array(s.outline(densify)))
    if _on_pulkovo(crs):
        polygons = [_geometry.Polygon(r) for r in rings]
        frame = _gpd.GeoDataFrame(rows, geometry=polygons, crs=SK42)
    else:
        polygons = []
        for r in rings:
            lon, lat = nomen.to_wgs84(r[:, 0], r[:, 1])
            polygons.append(_geometry.Polygon(_np.column_stack([lon, lat])))
        frame = _gpd.GeoDataFrame(rows, geometry=polygons, crs=_WGS84)
    return frame.to_crs(crs)


def _wkt_of(geometries):
    """One WKT text of every geometry, at full precision."""
    parts = [_wkt.dumps(g, rounding_precision=-1) for g in geometries if g is not None and not g.is_empty]
    if not parts:
        raise ValueError("there is no geometry to cover")
    return parts[0] if len(parts) == 1 else f"GEOMETRYCOLLECTION ({', '.join(parts)})"


def cover(data, scale, *, crs=None, data_crs=None, densify=0.25):
    """The sheets at a scale (or each of a list of scales) whose outlines
    meet the geometries of a GeoDataFrame or GeoSeries, or one shapely
    geometry on data_crs: a GeoDataFrame of their outlines with name,
    name_latin, scale and the SK-42 bounds west, south, east, north, on crs
    (by default the data's own CRS). Outlines get a vertex every `densify`
    degrees, so that their edges stay on their meridians and parallels on
    any CRS.

    >>> from shapely.geometry import LineString
    >>> track = LineString([(37.1, 55.1), (37.6, 55.1)])
    >>> nomen.geo.cover(track, 100000, data_crs=4284)["name"].tolist()
    ['N-37-27', 'N-37-28']
    """
    if isinstance(data, (_gpd.GeoDataFrame, _gpd.GeoSeries)):
        series = data.geometry if isinstance(data, _gpd.GeoDataFrame) else data
    else:
        series = _gpd.GeoSeries([data], crs=data_crs)
    moved, datum = _to_sk42(series)
    wkt = _wkt_of(moved)
    sheets = [s for sc in _scales(scale) for s in nomen.cover(wkt, sc, datum=datum)]
    return _frame(sheets, crs if crs is not None else series.crs, densify)


def grid(bbox, scale, *, bbox_crs=4284, crs=None, densify=0.25):
    """The sheets at a scale (or each of a list of scales) that meet a box
    (west, south, east, north, or minx, miny, maxx, maxy on bbox_crs), as
    cover() gives them, on crs (by default bbox_crs). On SK-42 the box is
    exact; on another CRS it is the area of the box there, its edges
    densified as they are moved.
    """
    bbox_crs = _crs(bbox_crs)
    if bbox_crs.equals(SK42):
        sheets = [s for sc in _scales(scale) for s in nomen.sheets_meeting(tuple(bbox), sc)]
        return _frame(sheets, crs if crs is not None else SK42, densify)
    # A hundred vertices an edge keep the moved box close to the area.
    w, s, e, n = bbox
    t = _np.linspace(0, 1, 101)
    ring = ([(w + (e - w) * k, s) for k in t] + [(e, s + (n - s) * k) for k in t] +
            [(e - (e - w) * k, n) for k in t] + [(w, n - (n - s) * k) for k in t])
    box = _gpd.GeoSeries([_geometry.Polygon(ring)], crs=bbox_crs)
    return cover(box, scale, crs=crs if crs is not None else bbox_crs, densify=densify)
