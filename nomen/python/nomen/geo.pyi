# Types of nomen.geo (see its docstrings).
from typing import Any, Literal, Optional, Sequence, Union

import geopandas

Scales = Union[None, int, Sequence[int]]

SK42: Any

def sheets_of(gdf: geopandas.GeoDataFrame, scale: Scales = ..., *, spelling: Literal["cyrillic", "latin", "old"] = ...,
              errors: Literal["raise", "coerce"] = ..., prefix: str = ...) -> geopandas.GeoDataFrame: ...
def cover(data: Any, scale: Union[int, Sequence[int]], *, crs: Any = ..., data_crs: Any = ...,
          densify: float = ...) -> geopandas.GeoDataFrame: ...
def grid(bbox: Sequence[float], scale: Union[int, Sequence[int]], *, bbox_crs: Any = ..., crs: Any = ...,
         densify: float = ...) -> geopandas.GeoDataFrame: ...
