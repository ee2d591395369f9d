// The page's own logic, free of the map and of the DOM so that it is unit
// tested by itself: the view in the URL, the scale that suits a zoom, the
// box of a view, coordinates for reading, the interface's language.
//
// Nothing here knows how sheets are named: names, outlines and sizes come
// from the server's API.

export const SPELLINGS = ['cyrillic', 'latin', 'old'];
export const LANGUAGES = ['en', 'ru'];
export const BASES = ['outline', 'osm'];

export const DEFAULT_STATE = Object.freeze({
  lat: 55.7558,
  lon: 37.6173,
  zoom: 5,
  scale: 'auto',
  sheet: null,
  spelling: 'cyrillic',
  lang: null,
  base: 'outline',
});

function finite(text, low, high) {
  const v = Number(text);
  return text !== '' && Number.isFinite(v) && v >= low && v <= high ? v : null;
}

// "#map=9/55.7558/37.6173&scale=100000&sheet=N-37-4" -> the state; what is
// missing or malformed keeps its default.
export function parseState(hash) {
  const state = { ...DEFAULT_STATE };
  const params = new URLSearchParams(String(hash || '').replace(/^#/, ''));
  const map = (params.get('map') || '').split('/');
  if (map.length === 3) {
    const zoom = finite(map[0], 0, 20);
    const lat = finite(map[1], -90, 90);
    const lon = finite(map[2], -180, 180);
    if (zoom !== null && lat !== null && lon !== null) Object.assign(state, { zoom: Math.round(zoom), lat, lon });
  }
  const scale = params.get('scale');
  if (scale && /^[1-9][0-9]{3,6}$/.test(scale)) state.scale = Number(scale);
  const sheet = params.get('sheet');
  if (sheet && sheet.length <= 64) state.sheet = sheet;
  if (SPELLINGS.includes(params.get('spelling'))) state.spelling = params.get('spelling');
  if (LANGUAGES.includes(params.get('lang'))) state.lang = params.get('lang');
  if (BASES.includes(params.get('base'))) state.base = params.get('base');
  return state;
}

// The state as a URL fragment; defaults are left out.
export function formatState(state) {
  const params = new URLSearchParams();
  params.set('map', `${state.zoom}/${state.lat.toFixed(5)}/${state.lon.toFixed(5)}`);
  if (state.scale !== 'auto') params.set('scale', String(state.scale));
  if (state.sheet) params.set('sheet', state.sheet);
  if (state.spelling !== DEFAULT_STATE.spelling) params.set('spelling', state.spelling);
  if (state.lang) params.set('lang', state.lang);
  if (state.base !== DEFAULT_STATE.base) params.set('base', state.base);
  // Slashes and the sheet name's Cyrillic letters stay readable.
  return '#' + params.toString().replace(/%2F/g, '/');
}

// The scales the grid follows by itself as the map zooms, smallest first;
// the others (1:300,000, which is not nested in 1:500,000, and the plans'
// 1:5,000 and 1:2,000) only when chosen.
export const AUTO_SCALES = [1000000, 500000, 200000, 100000, 50000, 25000, 10000];

// The largest of the automatic scales whose sheets are at least `minPixels`
// wide at the zoom (256-pixel tiles); `scales` is the server's list of
// {scale, width} in degrees.
export function scaleForZoom(zoom, scales, minPixels = 60) {
  const pixelsPerDegree = (256 * 2 ** zoom) / 360;
  let best = AUTO_SCALES[0];
  for (const s of scales) {
    if (!AUTO_SCALES.includes(s.scale)) continue;
    if (s.width * pixelsPerDegree >= minPixels && s.scale < best) best = s.scale;
  }
  return best;
}

// A view's box for the API: longitudes brought into [-180, 180] (a box
// across 180° has its west east of its east), latitudes into [-90, 90], the
// whole circle when the view is wider than the world.
export function viewBox(west, south, east, north) {
  const wrap = (lon) => ((((lon + 180) % 360) + 360) % 360) - 180;
  const clampLat = (lat) => Math.max(-90, Math.min(90, lat));
  let w = west;
  let e = east;
  if (e - w >= 360) {
    w = -180;
    e = 180;
  } else {
    w = wrap(w);
    e = wrap(e);
    if (e === -180 && east > west) e = 180;
  }
  const round = (v) => Math.round(v * 1e6) / 1e6;
  return [round(w), round(clampLat(south)), round(e), round(clampLat(north))];
}

// Decimal degrees with the hemisphere: "55.755800° N", "37.617300° E".
export function formatDegrees(value, axis, decimals = 6) {
  const letter = axis === 'lat' ? (value < 0 ? 'S' : 'N') : value < 0 ? 'W' : 'E';
  return `${Math.abs(value).toFixed(decimals)}° ${letter}`;
}

// Metres with a thin grouping of thousands: "6 181 123.456 m".
export function formatMetres(value) {
  const [whole, part] = Math.abs(value).toFixed(3).split('.');
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, '\u202f');
  return `${value < 0 ? '−' : ''}${grouped}.${part} m`;
}

// The interface's language: the first of the browser's languages that the
// page speaks, else English.
export function pickLanguage(languages) {
  for (const l of languages || []) {
    const code = String(l).toLowerCase().split('-')[0];
    if (LANGUAGES.includes(code)) return code;
  }
  return 'en';
}

// The centre of a GeoJSON polygon's outer ring's box, where a sheet's label
// goes: [lon, lat].
export function labelPoint(geometry) {
  const ring = geometry.coordinates[0];
  let w = Infinity, s = Infinity, e = -Infinity, n = -Infinity;
  for (const [lon, lat] of ring) {
    w = Math.min(w, lon);
    e = Math.max(e, lon);
    s = Math.min(s, lat);
    n = Math.max(n, lat);
  }
  return [(w + e) / 2, (s + n) / 2];
}

// A longitude moved by whole turns to lie nearest `centre`: where Leaflet
// draws it in a view centred there (its longitudes run on past ±180°).
export function nearLon(lon, centre) {
  return lon + 360 * Math.round((centre - lon) / 360);
}

// A GeoJSON object (a geometry, a feature or a collection) with its
// longitudes brought beside a view centred at `centre`: each line and ring
// made continuous (no step of more than 180°, as an outline moved across
// 180° by the datum shift would take), then each part moved by whole turns
// to lie nearest the centre, its holes with it. A sheet east of 180° is then
// drawn beside one west of it, not a world away.
export function besideView(geojson, centre) {
  const continuous = (line) => {
    const out = [];
    for (const [lon, ...rest] of line) {
      let x = lon;
      if (out.length) {
        const prev = out[out.length - 1][0];
        x += 360 * Math.round((prev - x) / 360);
      }
      out.push([x, ...rest]);
    }
    return out;
  };
  const shifted = (lines) => {
    const made = lines.map(continuous);
    let w = Infinity, e = -Infinity;
    for (const [lon] of made[0] || []) {
      w = Math.min(w, lon);
      e = Math.max(e, lon);
    }
    const turn = made.length && made[0].length ? 360 * Math.round((centre - (w + e) / 2) / 360) : 0;
    return made.map((line) => line.map(([lon, ...rest]) => [lon + turn, ...rest]));
  };
  const geometry = (g) => {
    if (!g) return g;
    switch (g.type) {
      case 'Point': return { ...g, coordinates: [nearLon(g.coordinates[0], centre), ...g.coordinates.slice(1)] };
      case 'MultiPoint': return { ...g, coordinates: g.coordinates.map(([x, ...r]) => [nearLon(x, centre), ...r]) };
      case 'LineString': return { ...g, coordinates: shifted([g.coordinates])[0] };
      case 'MultiLineString': return { ...g, coordinates: g.coordinates.map((l) => shifted([l])[0]) };
      case 'Polygon': return { ...g, coordinates: shifted(g.coordinates) };
      case 'MultiPolygon': return { ...g, coordinates: g.coordinates.map(shifted) };
      case 'GeometryCollection': return { ...g, geometries: g.geometries.map(geometry) };
      default: return g;
    }
  };
  if (geojson.type === 'FeatureCollection') {
    return { ...geojson, features: geojson.features.map((f) => besideView(f, centre)) };
  }
  if (geojson.type === 'Feature') return { ...geojson, geometry: geometry(geojson.geometry) };
  return geometry(geojson);
}
